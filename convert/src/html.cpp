// The static web site: an index page, a page per topic, a style sheet taken from the viewer's
// colour table, and a search that needs no server (its index is a script, which file://
// pages may load where they may not fetch data).
#include <algorithm>
#include <cstdio>
#include <string>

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

// A line as spans of its colour classes, with each hotspot a link (or a broken mark). `root`
// leads from the page to the site's top folder.
void AppendLine(std::string* out, const Site& site, const Line& line, const std::string& root) {
  int length = int(line.text.size());
  for (int column = 0; column < length;) {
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
      if (attribute == 0) {
        AppendEscaped(out, text);
      } else {
        *out += "<span class=\"a" + std::to_string(attribute) + "\">";
        AppendEscaped(out, text);
        *out += "</span>";
      }
      at = stop;
    }
    if (link) *out += link->topic >= 0 ? "</a>" : "</span>";
    column = end;
  }
}

void AppendLines(std::string* out, const Site& site, const Topic& topic, int from, int to,
                 const std::string& root) {
  for (int k = from; k < to; ++k) {
    AppendLine(out, site, topic.lines[std::size_t(k)], root);
    *out += '\n';
  }
}

std::string Head(const std::string& title, const std::string& root) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         Escaped(title) + "</title>\n<link rel=\"stylesheet\" href=\"" + root + "style.css\">\n" +
         "</head>\n<body data-root=\"" + root + "\">\n";
}

std::string SearchBox() {
  return "<form class=\"search\" role=\"search\" action=\"#\">"
         "<input type=\"search\" id=\"search\" placeholder=\"Search topics\" "
         "aria-label=\"Search topics\" autocomplete=\"off\"></form>\n"
         "<ol id=\"results\" hidden></ol>\n";
}

std::string Tail(const std::string& root) {
  return "<script src=\"" + root + "search-index.js\"></script>\n<script src=\"" + root +
         "search.js\"></script>\n</body>\n</html>\n";
}

std::string TopicPage(const Site& site, int d, int t) {
  const Database& database = site.databases[std::size_t(d)];
  const Topic& topic = database.topics[std::size_t(t)];
  std::string title = DisplayTitle(topic);
  std::string out = Head(title + " - " + GlyphText(database.name), "../");
  out += "<nav class=\"site\"><a href=\"../index.html\">" + Escaped(site.title) + "</a> &rsaquo; ";
  if (database.contents >= 0)
    out += "<a href=\"" + Escaped(database.topics[std::size_t(database.contents)].page) +
           ".html\">" + Escaped(GlyphText(database.name)) + "</a>";
  else
    out += Escaped(GlyphText(database.name));
  out += SearchBox() + "</nav>\n";
  int frozen = std::min<int>(topic.frozen, int(topic.lines.size()));
  if (frozen > 0) {
    out += "<header class=\"frozen\"><pre>";
    AppendLines(&out, site, topic, 0, frozen, "../");
    out += "</pre></header>\n";
  }
  out += "<main><pre>";
  AppendLines(&out, site, topic, frozen, int(topic.lines.size()), "../");
  out += "</pre></main>\n";
  return out + Tail("../");
}

std::string IndexPage(const Site& site) {
  std::string out = Head(site.title, "");
  out += "<nav class=\"site\">" + Escaped(site.title) + SearchBox() + "</nav>\n<main>\n<h1>" +
         Escaped(site.title) + "</h1>\n";
  for (std::size_t d = 0; d < site.databases.size(); ++d) {
    const Database& database = site.databases[d];
    out += "<section>\n<h2 id=\"" + Escaped(database.folder) + "\">" +
           Escaped(GlyphText(database.name)) + " <small>(" + Escaped(database.file) +
           ")</small></h2>\n";
    if (database.contents >= 0) {
      const Topic& contents = database.topics[std::size_t(database.contents)];
      out += "<pre class=\"contents\">";
      AppendLines(&out, site, contents, 0, int(contents.lines.size()), "");
      out += "</pre>\n";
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
  std::string out =
      "body { margin: 0; font-family: sans-serif; }\n"
      // Topic lines keep their columns only in a monospace font, wherever they stand.
      "pre { margin: 0; padding: 0 1ch; font-family: \"DejaVu Sans Mono\", \"Liberation Mono\", "
      "monospace; line-height: 1.25; }\n"
      "main pre, header.frozen pre { background: " +
      CssColourOf(kTopicColourTable[0].background) +
      "; color: " + CssColourOf(kTopicColourTable[0].text) +
      "; }\n"
      "nav.site { display: flex; gap: 1ch; align-items: center; padding: 0.25em 1ch;"
      " background: #00a; color: #fff; font-family: sans-serif; }\n"
      "nav.site a { color: #fff; }\n"
      "form.search { margin-left: auto; }\n"
      "#results { position: absolute; right: 1ch; z-index: 2; max-height: 60vh; overflow: auto;"
      " margin: 0; padding: 0.5em 1em 0.5em 2.5em; background: #fff; border: 1px solid #888;"
      " font-family: sans-serif; }\n"
      "header.frozen { position: sticky; top: 0; z-index: 1; border-bottom: 1px solid #888; }\n"
      "main h1, main h2, section { font-family: sans-serif; padding: 0 1ch; }\n"
      "a { color: inherit; }\n"
      "pre a { text-decoration: underline; }\n"
      ".broken { text-decoration: underline wavy #c00; }\n";
  for (int a = 1; a < resources::kTopicColourCount; ++a)
    out += ".a" + std::to_string(a) + " { color: " + CssColourOf(kTopicColourTable[a].text) +
           "; background: " + CssColourOf(kTopicColourTable[a].background) + "; }\n";
  return out;
}

std::string SearchIndex(const Site& site) {
  std::string out =
      "// Every topic: its title, names, page and text, for search.js.\n"
      "window.tarnSearchIndex = [\n";
  for (std::size_t d = 0; d < site.databases.size(); ++d) {
    const Database& database = site.databases[d];
    for (std::size_t t = 0; t < database.topics.size(); ++t) {
      const Topic& topic = database.topics[t];
      std::string names, text;
      for (const std::string& name : topic.names)
        names.append(names.empty() ? "" : ",").append(ScriptString(GlyphText(name)));
      for (const Line& line : topic.lines) text += GlyphText(line.text) + "\n";
      out += "{title:" + ScriptString(DisplayTitle(topic)) +
             ",database:" + ScriptString(GlyphText(database.name)) + ",names:[" + names +
             "],page:" + ScriptString(PagePath(site, int(d), int(t))) +
             ",text:" + ScriptString(text) + "},\n";
    }
  }
  return out + "];\n";
}

constexpr const char* kSearchScript =
    R"js(// Finds topics by name and title first, then by their text, as the box is typed in.
(function () {
  var box = document.getElementById("search");
  var list = document.getElementById("results");
  var root = document.body.getAttribute("data-root") || "";
  var topics = window.tarnSearchIndex || [];
  function show(query) {
    list.textContent = "";
    var sought = query.trim().toLowerCase();
    if (!sought) { list.hidden = true; return; }
    var byName = [], byText = [];
    topics.forEach(function (topic) {
      var named = topic.title.toLowerCase().indexOf(sought) >= 0 ||
          topic.names.some(function (name) { return name.toLowerCase().indexOf(sought) >= 0; });
      if (named) byName.push(topic);
      else if (topic.text.toLowerCase().indexOf(sought) >= 0) byText.push(topic);
    });
    var found = byName.concat(byText).slice(0, 50);
    if (!found.length) {
      var none = document.createElement("li");
      none.textContent = "No topic holds \u201c" + query + "\u201d.";
      list.appendChild(none);
    }
    found.forEach(function (topic) {
      var item = document.createElement("li");
      var link = document.createElement("a");
      link.href = root + topic.page;
      link.textContent = topic.title + " (" + topic.database + ")";
      item.appendChild(link);
      list.appendChild(item);
    });
    list.hidden = false;
  }
  box.addEventListener("input", function () { show(box.value); });
  box.form.addEventListener("submit", function (event) {
    event.preventDefault();
    var first = list.querySelector("a");
    if (first) window.location.href = first.href;
  });
  document.addEventListener("keydown", function (event) {
    if (event.key === "Escape") { box.value = ""; show(""); }
  });
})();
)js";

}  // namespace

void HtmlFiles(const Site& site, const FileSink& sink) {
  if (!sink("index.html", IndexPage(site)) || !sink("style.css", StyleSheet()) ||
      !sink("search.js", kSearchScript) || !sink("search-index.js", SearchIndex(site)))
    return;
  for (std::size_t d = 0; d < site.databases.size(); ++d)
    for (std::size_t t = 0; t < site.databases[d].topics.size(); ++t)
      if (!sink(PagePath(site, int(d), int(t)), TopicPage(site, int(d), int(t)))) return;
}

}  // namespace convert
