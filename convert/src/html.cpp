// SPDX-License-Identifier: MIT
// The static web site: an index page, a page per topic, a style sheet taken from the viewer's
// colour table, and a search that needs no server (its index is a script, which file://
// pages may load where they may not fetch data).
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

#include "convert/site.h"
#include "resources/colours.h"

namespace convert {

namespace {

void AppendEscaped(std::string* out, const std::string& utf8) {
  for (char c : utf8) {
    switch (c) {
      case '&':
        *out += "&amp;";
        break;
      case '<':
        *out += "&lt;";
        break;
      case '>':
        *out += "&gt;";
        break;
      case '"':
        *out += "&quot;";
        break;
      default:
        *out += c;
    }
  }
}

std::string Escaped(const std::string& utf8) {
  std::string out;
  AppendEscaped(&out, utf8);
  return out;
}

// A JavaScript string literal that is also safe inside a script element.
std::string ScriptString(const std::string& utf8) {
  std::string out = "\"";
  for (unsigned char c : utf8) {
    if (c == '"' || c == '\\')
      out += '\\', out += char(c);
    else if (c == '<')
      out += "\\u003c";
    else if (c < 0x20) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", c);
      out += code;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

std::string PagePath(const Site& site, int database, int topic) {
  const Database& d = site.databases[std::size_t(database)];
  return d.folder + "/" + d.topics[std::size_t(topic)].page + ".html";
}

int AttributeAt(const Line& line, int column) {
  int start = 0;
  for (const Run& run : line.runs) {
    if (run.length == kRestOfLine) return run.attribute;
    if (column < start + run.length) return run.attribute;
    start += run.length;
  }
  return 0;
}

const Link* LinkAt(const Line& line, int column) {
  for (const Link& link : line.links)
    if (column >= link.first && column <= link.last) return &link;
  return nullptr;
}

// The length of the web address that starts at `at`, 0 when none does. It ends at a blank
// or a character that cannot stand in one, and punctuation that closes the sentence around
// it is left out.
std::size_t UrlAt(const std::string& text, std::size_t at) {
  bool start = text.compare(at, 7, "http://") == 0 || text.compare(at, 8, "https://") == 0;
  if (!start || (at > 0 && std::isalnum(static_cast<unsigned char>(text[at - 1])))) return 0;
  std::size_t end = at;
  while (end < text.size() && static_cast<unsigned char>(text[end]) > ' ' &&
         std::string_view("<>\"'`").find(text[end]) == std::string_view::npos)
    ++end;
  while (end > at && std::string_view(".,;:!?)]}").find(text[end - 1]) != std::string_view::npos) {
    std::string_view url(text.data() + at, end - at);
    if (text[end - 1] == ')' &&
        std::count(url.begin(), url.end(), '(') >= std::count(url.begin(), url.end(), ')'))
      break;
    --end;
  }
  std::size_t scheme = text[at + 4] == 's' ? 8 : 7;
  return end - at > scheme ? end - at : 0;
}

// Text outside a hotspot, with the web addresses in it made links.
void AppendLinkedText(std::string* out, const std::string& utf8) {
  std::size_t plain = 0;
  for (std::size_t at = 0; at < utf8.size(); ++at) {
    std::size_t length = UrlAt(utf8, at);
    if (length == 0) continue;
    AppendEscaped(out, utf8.substr(plain, at - plain));
    std::string url = Escaped(utf8.substr(at, length));
    *out += "<a class=\"url\" href=\"" + url + "\">" + url + "</a>";
    at += length - 1;
    plain = at + 1;
  }
  AppendEscaped(out, utf8.substr(plain));
}

// A line from `start` on as spans of its colour classes, with each hotspot a link (or a
// broken mark). `root` leads from the page to the site's top folder.
void AppendLine(std::string* out, const Site& site, const Line& line, const std::string& root,
                int start = 0) {
  int length = int(line.text.size());
  for (int column = start; column < length;) {
    const Link* link = LinkAt(line, column);
    int end = column;
    while (end < length && LinkAt(line, end) == link) ++end;
    if (link && link->topic >= 0)
      *out += "<a href=\"" + Escaped(root + PagePath(site, link->database, link->topic)) + "\">";
    else if (link)
      *out += "<span class=\"broken\" title=\"This link names no topic\">";
    for (int at = column; at < end;) {
      int attribute = AttributeAt(line, at);
      int stop = at;
      while (stop < end && AttributeAt(line, stop) == attribute) ++stop;
      std::string text = GlyphText(line.text.substr(std::size_t(at), std::size_t(stop - at)));
      if (attribute != 0) *out += "<span class=\"a" + std::to_string(attribute) + "\">";
      if (link)
        AppendEscaped(out, text);
      else
        AppendLinkedText(out, text);
      if (attribute != 0) *out += "</span>";
      at = stop;
    }
    if (link) *out += link->topic >= 0 ? "</a>" : "</span>";
    column = end;
  }
}

// The column where a line's text begins, when the blanks before it are plain: no colour, no
// hotspot. -1 otherwise.
int PlainIndent(const Line& line) {
  int indent = int(line.text.find_first_not_of(' '));
  for (int column = 0; column < indent; ++column)
    if (AttributeAt(line, column) != 0 || LinkAt(line, column)) return -1;
  return indent;
}

// Lines of prose, where a line that runs on into the next (as wide as a wrapped line, and
// the next at the same indent) is broken by a span that a narrow screen folds into one
// blank, so the paragraph flows again; elsewhere each line ends where the viewer ends it.
void AppendProse(std::string* out, const Site& site, const Topic& topic, const Block& block,
                 const std::string& root) {
  constexpr std::size_t kWrappedWidth = 56;
  int start = 0;
  for (int k = block.first; k < block.end; ++k) {
    const Line& line = topic.lines[std::size_t(k)];
    AppendLine(out, site, line, root, start);
    start = 0;
    if (k + 1 < block.end) {
      const Line& next = topic.lines[std::size_t(k + 1)];
      int indent = PlainIndent(next);
      std::size_t width = line.text.find_last_not_of(' ') + 1;
      if (indent >= 0 && indent == PlainIndent(line) && width >= kWrappedWidth &&
          next.text.find_first_not_of(' ') != std::string::npos) {
        *out += "<span class=\"join\">\n" + std::string(std::size_t(indent), ' ') + "</span>";
        start = indent;
        continue;
      }
    }
    *out += '\n';
  }
}

void AppendLines(std::string* out, const Site& site, const Topic& topic, int from, int to,
                 const std::string& root) {
  for (int k = from; k < to; ++k) {
    AppendLine(out, site, topic.lines[std::size_t(k)], root);
    *out += '\n';
  }
}

// The lines as a <pre> per paragraph: prose may wrap on a narrow screen, a block in columns
// keeps its lines and scrolls sideways by itself.
void AppendBlocks(std::string* out, const Site& site, const Topic& topic, int from, int to,
                  const std::string& root) {
  for (const Block& block : Blocks(topic, from, to)) {
    if (block.columns) {
      *out += "<pre class=\"columns\">";
      AppendLines(out, site, topic, block.first, block.end, root);
    } else {
      *out += "<pre>";
      AppendProse(out, site, topic, block, root);
    }
    *out += "</pre>\n";
  }
}

std::string Head(const std::string& title, const std::string& root) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         Escaped(title) + "</title>\n<link rel=\"stylesheet\" href=\"" + root + "style.css\">\n" +
         "</head>\n<body data-root=\"" + root + "\">\n";
}

// The field, and under it the box its results are listed in.
std::string SearchBox() {
  return "<form class=\"search\" role=\"search\" action=\"#\">"
         "<input type=\"search\" id=\"search\" placeholder=\"Search topics\" "
         "aria-label=\"Search topics\" aria-controls=\"results\" autocomplete=\"off\">"
         "<div id=\"results\" role=\"region\" aria-label=\"Search results\" aria-live=\"polite\" "
         "hidden></div></form>\n";
}

std::string Tail(const std::string& root) {
  return "<script src=\"" + root + "search.js\"></script>\n</body>\n</html>\n";
}

// The second step of the breadcrumb, named so that it never reads like the first: the title
// of the database's contents, else its name.
std::string DatabaseCrumb(const Site& site, const Database& database) {
  std::string name = GlyphText(database.name);
  if (database.contents >= 0) {
    std::string contents = DisplayTitle(database.topics[std::size_t(database.contents)]);
    if (contents != site.title) return contents;
  }
  return name != site.title ? name : name + " contents";
}

// Whether the topic's first line only repeats its title, which the page's heading shows.
bool RepeatsTitle(const Topic& topic, const std::string& title) {
  if (topic.lines.empty() || !topic.lines[0].links.empty()) return false;
  std::string first = GlyphText(topic.lines[0].text);
  std::size_t start = first.find_first_not_of(' ');
  return start != std::string::npos &&
         first.substr(start, first.find_last_not_of(' ') - start + 1) == title;
}

std::string TopicPage(const Site& site, int d, int t) {
  const Database& database = site.databases[std::size_t(d)];
  const Topic& topic = database.topics[std::size_t(t)];
  std::string title = DisplayTitle(topic);
  std::string out = Head(title + " - " + GlyphText(database.name), "../");
  out +=
      "<nav class=\"site\"><ol class=\"crumbs\" aria-label=\"Breadcrumb\"><li><a "
      "href=\"../index.html\">" +
      Escaped(site.title) + "</a></li><li>";
  std::string crumb = Escaped(DatabaseCrumb(site, database));
  if (database.contents == t)
    out += crumb;
  else if (database.contents >= 0)
    out += "<a href=\"" + Escaped(database.topics[std::size_t(database.contents)].page) +
           ".html\">" + crumb + "</a>";
  else
    out += crumb;
  out += "</li></ol>" + SearchBox() + "</nav>\n<main>\n<h1>" + Escaped(title) + "</h1>\n";
  int frozen = std::min<int>(topic.frozen, int(topic.lines.size()));
  int from = RepeatsTitle(topic, title) ? 1 : 0;
  // The blank lines that set the title off go with it, unless they are frozen.
  while (from > 0 && from >= frozen && from < int(topic.lines.size()) &&
         topic.lines[std::size_t(from)].text.find_first_not_of(' ') == std::string::npos)
    ++from;
  if (frozen > from) {
    out += "<header class=\"frozen\">";
    AppendBlocks(&out, site, topic, from, frozen, "../");
    out += "</header>\n";
  }
  AppendBlocks(&out, site, topic, std::max(from, frozen), int(topic.lines.size()), "../");
  out += "</main>\n";
  return out + Tail("../");
}

std::string IndexPage(const Site& site) {
  std::string out = Head(site.title, "");
  out += "<nav class=\"site\"><span class=\"crumbs\">" + Escaped(site.title) + "</span>" +
         SearchBox() + "</nav>\n<main>\n<h1>" + Escaped(site.title) + "</h1>\n";
  for (std::size_t d = 0; d < site.databases.size(); ++d) {
    const Database& database = site.databases[d];
    out += "<section>\n<h2 id=\"" + Escaped(database.folder) + "\">" +
           Escaped(GlyphText(database.name)) + " <small>(" + Escaped(database.file) +
           ")</small></h2>\n";
    if (database.contents >= 0) {
      const Topic& contents = database.topics[std::size_t(database.contents)];
      out += "<div class=\"contents\">";
      AppendBlocks(&out, site, contents, 0, int(contents.lines.size()), "");
      out += "</div>\n";
    }
    out += "<details><summary>All " + std::to_string(database.topics.size()) +
           " topics</summary>\n<ul>\n";
    for (std::size_t t = 0; t < database.topics.size(); ++t)
      out += "<li><a href=\"" + Escaped(PagePath(site, int(d), int(t))) + "\">" +
             Escaped(DisplayTitle(database.topics[t])) + "</a></li>\n";
    out += "</ul>\n</details>\n</section>\n";
  }
  return out + "</main>\n" + Tail("");
}

std::string StyleSheet() {
  using resources::CssColourOf;
  using resources::kTopicColourTable;
  const resources::TopicColours plain = resources::WebColoursOf(kTopicColourTable[0]);
  std::string out =
      "body { margin: 0; font-family: sans-serif; background: " + CssColourOf(plain.background) +
      "; color: " + CssColourOf(plain.text) +
      "; }\n"
      // Topic lines keep their columns only in a monospace font, wherever they stand. Prose
      // wraps inside the page; a block in columns scrolls by itself.
      "pre { margin: 0; padding: 0 1ch; font-family: \"DejaVu Sans Mono\", \"Liberation Mono\", "
      "monospace; line-height: 1.25; white-space: pre-wrap; overflow-wrap: anywhere; }\n"
      "pre.columns { white-space: pre; overflow-wrap: normal; overflow-x: auto; }\n"
      "@media (max-width: 40em) { pre .join { white-space: normal; } }\n"
      "main > pre, header.frozen { background: " +
      CssColourOf(plain.background) +
      "; }\n"
      "nav.site { display: flex; flex-wrap: wrap; gap: 0.5em 1ch; align-items: center;"
      " padding: 0.4em 1ch; background: #00a; color: #fff; }\n"
      "nav.site a { color: #fff; }\n"
      "ol.crumbs { display: flex; flex-wrap: wrap; margin: 0; padding: 0; list-style: none; }\n"
      "ol.crumbs li + li::before { content: \"\\203a\"; padding: 0 0.6ch; }\n"
      "form.search { position: relative; margin-left: auto; flex: 0 1 22em; min-width: 12em; }\n"
      "#search { box-sizing: border-box; width: 100%; font-size: 1rem; padding: 0.2em 0.4em; }\n"
      // The results stand in a box of their own under the field, in the page's own colours.
      "#results { position: absolute; top: calc(100% + 0.3em); right: 0; z-index: 2;"
      " box-sizing: border-box; width: min(36em, calc(100vw - 2ch)); max-height: 70vh;"
      " overflow: auto; padding: 0.25em 0; background: #fff; color: #111;"
      " border: 1px solid #666; border-radius: 4px; box-shadow: 0 4px 12px rgba(0,0,0,.25); }\n"
      "#results ol { margin: 0; padding: 0; list-style: none; }\n"
      "#results li { padding: 0.35em 0.8em; border-bottom: 1px solid #ddd; }\n"
      "#results li:last-child { border-bottom: 0; }\n"
      "#results a { color: #00c; font-weight: bold; }\n"
      "#results .database { color: #444; font-size: 0.85em; margin-left: 0.5ch; }\n"
      "#results .snippet { display: block; margin-top: 0.15em; color: #222;"
      " font-family: \"DejaVu Sans Mono\", \"Liberation Mono\", monospace; font-size: 0.85em;"
      " white-space: pre-wrap; overflow-wrap: anywhere; }\n"
      "#results mark { background: #ff6; color: #000; }\n"
      "#results p { margin: 0; padding: 0.35em 0.8em; }\n"
      "header.frozen { position: sticky; top: 0; z-index: 1; border-bottom: 1px solid #888; }\n"
      "main h1 { font-size: 1.5em; margin: 0.6em 0 0.4em; }\n"
      "main h1, main h2, section { padding: 0 1ch; }\n"
      "section pre { padding: 0; }\n"
      "a { color: inherit; }\n"
      "pre a { text-decoration: underline; }\n"
      ".broken { text-decoration: underline wavy #c00; }\n";
  for (int a = 1; a < resources::kTopicColourCount; ++a) {
    const resources::TopicColours web = resources::WebColoursOf(kTopicColourTable[a]);
    out += ".a" + std::to_string(a) + " { color: " + CssColourOf(web.text) +
           "; background: " + CssColourOf(web.background) + "; }\n";
  }
  return out;
}

// One database's part of the search index: its topics with their title, names, page and
// text, handed to search.js, which loads it only once the search box is used.
std::string SearchIndex(const Site& site, int d) {
  const Database& database = site.databases[std::size_t(d)];
  std::string out = "tarnSearchAdd(" + ScriptString(database.folder) + "," +
                    ScriptString(GlyphText(database.name)) + ",[\n";
  for (std::size_t t = 0; t < database.topics.size(); ++t) {
    const Topic& topic = database.topics[t];
    std::string names, text;
    for (const std::string& name : topic.names)
      names.append(names.empty() ? "" : ",").append(ScriptString(GlyphText(name)));
    for (const Line& line : topic.lines) text += GlyphText(line.text) + "\n";
    out += "{title:" + ScriptString(DisplayTitle(topic)) + ",names:[" + names +
           "],page:" + ScriptString(PagePath(site, d, int(t))) + ",text:" + ScriptString(text) +
           "},\n";
  }
  return out + "]);\n";
}

constexpr const char* kSearchScript =
    R"js(// Finds topics by name and title first, then by their text, as the box is typed in. The
// index of each database is loaded the first time the box is used. Also keeps a frozen
// header in columns over the columns it heads.
(function () {
  var box = document.getElementById("search");
  var panel = document.getElementById("results");
  var root = document.body.getAttribute("data-root") || "";
  var loaded = {}, waiting = 0, requested = false;
  window.tarnSearchAdd = function (folder, name, topics) {
    loaded[folder] = { name: name, topics: topics };
    arrived();
  };
  function arrived() { if (--waiting === 0) show(box.value); }
  function load() {
    if (requested) return;
    requested = true;
    waiting = tarnFolders.length;
    tarnFolders.forEach(function (folder) {
      var script = document.createElement("script");
      script.src = root + folder + "/search-index.js";
      script.onerror = arrived;
      document.head.appendChild(script);
    });
  }
  function note(text) {
    var p = document.createElement("p");
    p.textContent = text;
    panel.appendChild(p);
  }
  // The first line that holds the words, its runs of blanks made one, cut to a window
  // around them, with them marked.
  function snippet(text, sought) {
    var at = text.toLowerCase().indexOf(sought);
    if (at < 0) return null;
    var start = text.lastIndexOf("\n", at) + 1, end = text.indexOf("\n", at);
    var line = text.slice(start, end < 0 ? text.length : end).replace(/\s+/g, " ").trim();
    var from = line.toLowerCase().indexOf(sought);
    if (from < 0) return null;
    var cut = Math.max(0, from - 40);
    var span = document.createElement("span");
    span.className = "snippet";
    span.appendChild(document.createTextNode((cut > 0 ? "\u2026" : "") + line.slice(cut, from)));
    var mark = document.createElement("mark");
    mark.textContent = line.substr(from, sought.length);
    span.appendChild(mark);
    var rest = line.slice(from + sought.length);
    span.appendChild(document.createTextNode(rest.length > 60 ? rest.slice(0, 60) + "\u2026" : rest));
    return span;
  }
  function show(query) {
    panel.textContent = "";
    var sought = query.trim().replace(/\s+/g, " ").toLowerCase();
    if (!sought) { panel.hidden = true; return; }
    var byName = [], byText = [];
    tarnFolders.forEach(function (folder) {
      var database = loaded[folder];
      if (!database) return;
      database.topics.forEach(function (topic) {
        var found = { topic: topic, database: database.name };
        var named = topic.title.toLowerCase().indexOf(sought) >= 0 ||
            topic.names.some(function (name) { return name.toLowerCase().indexOf(sought) >= 0; });
        if (named) byName.push(found);
        else if (topic.text.toLowerCase().indexOf(sought) >= 0) byText.push(found);
      });
    });
    var found = byName.concat(byText);
    var list = document.createElement("ol");
    found.slice(0, 50).forEach(function (hit) {
      var item = document.createElement("li");
      var link = document.createElement("a");
      link.href = root + hit.topic.page;
      link.textContent = hit.topic.title;
      item.appendChild(link);
      var database = document.createElement("span");
      database.className = "database";
      database.textContent = hit.database;
      item.appendChild(database);
      var line = snippet(hit.topic.text, sought);
      if (line) item.appendChild(line);
      list.appendChild(item);
    });
    if (found.length) panel.appendChild(list);
    if (waiting > 0) note("Searching\u2026");
    else if (!found.length) note("No topic holds \u201c" + query.trim() + "\u201d.");
    else if (found.length > 50) note("The first 50 of " + found.length + " topics.");
    panel.hidden = false;
  }
  box.addEventListener("focus", load);
  box.addEventListener("input", function () { load(); show(box.value); });
  box.form.addEventListener("submit", function (event) {
    event.preventDefault();
    var first = panel.querySelector("a");
    if (first) window.location.href = first.href;
  });
  document.addEventListener("keydown", function (event) {
    if (event.key === "Escape") { box.value = ""; show(""); }
  });
  document.addEventListener("click", function (event) {
    if (!box.form.contains(event.target)) panel.hidden = true;
  });
  // Frozen lines in columns head the columns below them: scrolled sideways, they go along.
  var heads = document.querySelectorAll("header.frozen pre.columns");
  document.querySelectorAll("main > pre.columns").forEach(function (block) {
    block.addEventListener("scroll", function () {
      heads.forEach(function (head) { head.scrollLeft = block.scrollLeft; });
    });
  });
})();
)js";

// search.js: the folders whose indexes it may load, then the script.
std::string SearchScript(const Site& site) {
  std::string folders;
  for (const Database& database : site.databases)
    folders.append(folders.empty() ? "" : ",").append(ScriptString(database.folder));
  return "var tarnFolders = [" + folders + "];\n" + kSearchScript;
}

}  // namespace

void HtmlFiles(const Site& site, const FileSink& sink) {
  if (!sink("index.html", IndexPage(site)) || !sink("style.css", StyleSheet()) ||
      !sink("search.js", SearchScript(site)))
    return;
  for (std::size_t d = 0; d < site.databases.size(); ++d) {
    if (!sink(site.databases[d].folder + "/search-index.js", SearchIndex(site, int(d)))) return;
    for (std::size_t t = 0; t < site.databases[d].topics.size(); ++t)
      if (!sink(PagePath(site, int(d), int(t)), TopicPage(site, int(d), int(t)))) return;
  }
}

}  // namespace convert
