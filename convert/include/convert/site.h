// SPDX-License-Identifier: MIT
// Help files as plain data, for writing them out as web pages, Markdown or text: the topics
// of every database with their lines exactly as the viewer shows them, their colour runs
// and their hotspots resolved to the topics they lead to.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/kernel/oem.h"

namespace convert {

// One colour run: the attribute (a row of the viewer's colour table) and its length in
// characters; kRestOfLine runs to the end of the line.
struct Run {
  int attribute = 0;
  int length = 0;
};
constexpr int kRestOfLine = -1;

// A hotspot over columns first..last (from 0, inclusive). database and topic index the
// Site; -1 when the hotspot names nothing that was exported.
struct Link {
  int first = 0;
  int last = 0;
  int database = -1;
  int topic = -1;
};

struct Line {
  std::string text;  // OEM bytes, as stored
  std::vector<Run> runs;
  std::vector<Link> links;
};

struct Topic {
  std::vector<std::string> names;  // its context strings (OEM), stored order
  std::string title;               // the ':n' text (OEM), "" when there is none
  int frozen = 0;                  // lines held at the top, at most lines.size()
  std::vector<Line> lines;         // the displayed lines, control lines left out
  std::string page;                // the file name stem, unique within its database
};

struct Database {
  std::string name;  // the database name, or the file's base name when it has none
  std::string file;  // the help file's base name
  std::vector<Topic> topics;
  int contents = -1;   // the topic the viewer's Table of Contents shows, -1 for none
  std::string folder;  // the folder of its pages, unique within the site
};

struct Site {
  std::string title;
  std::vector<Database> databases;
};

// Gives every database a folder and every topic a page stem: made from the first context
// name (letters, digits, '-', '_' and '.'; others become '-', lower case), "topic-N" for a
// topic without one, with "-2", "-3"... where two would share a stem. Stems compare
// without regard to case, so a site copied to a case-blind file system keeps every page.
// A stem is at most 64 bytes (a longer one keeps its start and a short hash of the whole
// name), and no folder takes the name of one of the site's own files.
void AssignPages(Site* site);

// A paragraph of a topic: lines first..end-1, its blank lines after it included. A block
// laid out in columns (a gap of blanks inside a line, or box-drawing characters) keeps its
// lines as they are, where prose may be wrapped to a narrow screen.
struct Block {
  int first = 0;
  int end = 0;
  bool columns = false;
  bool linked = false;  // a hotspot stands in it
};
// The lines from..to-1 of a topic as blocks, in order and with no line left out.
std::vector<Block> Blocks(const Topic& topic, int from, int to);

// The code page of the OEM texts that GlyphText writes out, 437 until set: one for a
// whole site, as one run of the exporter reads every help file in one page.
void SetSiteCodePage(CodePage page);
// The text of a line as UTF-8 glyphs, as the viewer draws them.
std::string GlyphText(const std::string& oem);
// A title for humans: the ':n' text, else the first frozen line, else the first name.
std::string DisplayTitle(const Topic& topic);

// Receives the files of an export one by one: the path below the site's folder ('/'
// between folders) and the bytes. Returns false to stop the export.
using FileSink = std::function<bool(const std::string& relative, const std::string& bytes)>;

// The files of a static site: index.html with every database's table of contents, a page
// per topic, style.css, search.js and a search-index.js in each database's folder, which
// pages load only once their search box is used. Works from file:// with no network.
void HtmlFiles(const Site& site, const FileSink& sink);
// One .md per topic (links between them, frozen lines as a heading block, colours dropped)
// and index.md. Nothing of the help file reaches the Markdown as markup: names and titles
// are escaped text, and anchors are made of letters, digits, '-', '_', '.' and "~HH".
void MarkdownFiles(const Site& site, const FileSink& sink);
// One UTF-8 .txt per topic.
void TextFiles(const Site& site, const FileSink& sink);
// What `export --text --single` writes into its one file.
std::string SingleText(const Site& site);

// The result of writing a site: 0, or an errno value with `failedPath` naming the file or
// folder (link_policy::ErrorText gives the reason), and the files written.
struct WriteResult {
  int error = 0;
  std::string failedPath;
  int files = 0;
  // After a failure in a folder that already held files: those the export replaced and
  // left there (the files it added are removed again).
  int left = 0;
};

// Writes the files of `files` below `folder`, with one flush of the file system at the end.
// A folder that does not exist yet is made whole beside it and renamed into place, so a
// failure leaves nothing; in a folder that exists each file is replaced atomically, and
// symbolic links in the way are followed as platform/link_policy.h allows.
WriteResult WriteSite(const std::string& folder, void (*files)(const Site&, const FileSink&),
                      const Site& site);
// The one file of `export --text --single`, replaced atomically.
WriteResult WriteSingleText(const Site& site, const std::string& path);

}  // namespace convert
