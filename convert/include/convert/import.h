// SPDX-License-Identifier: MIT
// Help sources made from other documents: Markdown, rendered man pages, plain text and ASCII
// topic files. Each importer fills a Book, and WriteSource turns the Book into the source
// format that `tarnhelp build` compiles.
#pragma once

#include <platform/kernel/oem.h>

#include <map>
#include <string>
#include <vector>

namespace convert {

// One piece of a line: text (UTF-8) in a colour, or the text of a hotspot to a topic name.
struct Piece {
  std::string text;
  int colour = 0;             // 0 to 7, the viewer's colour pairs
  std::string target;         // a topic name for a hotspot, else ""
  bool preformatted = false;  // of a line laid out as written (code, a table): never wrapped
};
using SourceLine = std::vector<Piece>;

struct BookTopic {
  std::vector<std::string> names;  // the first is the one links use
  std::vector<std::string> keys;   // other targets that lead here, not given as names
  std::string database;            // the database it goes to; "" is the book's
  std::string title;
  int frozen = 0;
  std::vector<SourceLine> lines;
};

// A document of a book: its topics are those from `firstTopic` to the next document's.
struct BookDocument {
  std::string title;
  std::size_t firstTopic = 0;
  bool ownContents = false;  // its first topic lists its other topics
};

// Something of a document that the import could not keep: where it stands and what it is.
struct LeftOut {
  std::string file;
  int line = 0;  // from 1
  std::string text;
};

struct Book {
  std::string name;  // the database name (at most 13 characters are kept)
  std::string title;
  std::vector<BookTopic> topics;
  std::vector<BookDocument> documents;   // in the order they were imported
  std::vector<LeftOut> unresolvedLinks;  // links to no topic of the documents, by address
  std::vector<LeftOut> droppedHtml;      // raw HTML blocks, by their first line
  // The page the source asks its help file to be stored in: characters it lacks are
  // written in their nearest form there.
  CodePage codePage = CodePage::k437;
};

// What an import changed to fit the format, for its report.
struct ImportReport {
  int transliterated = 0;                           // characters outside code page 437 replaced
  std::map<std::string, std::string> replacements;  // each replaced character, with its stand-in
  int unknown = 0;  // characters that had no stand-in and became "?"
  int wrapped = 0;  // lines wrapped to fit 78 columns
  int split = 0;    // topics split into parts to fit the format's size
  int dropped = 0;  // topics left out: 100 databases of 16,000 topics hold no more
};

// A document to import: its file name (links between documents use it) and its text.
struct Document {
  std::string file;
  std::string text;
};

// Markdown (CommonMark with tables): a topic at each heading of level `splitLevel` or above,
// named after the heading (or after the ids of `<a id="...">` tags just before it) and also by
// GitHub's anchor for it, links to headings and to the other documents as hotspots, a web
// address once after its link's text, emphasis and code as colours, text and lists laid out
// for 78 columns, code blocks and tables as written. Links that lead nowhere and raw HTML
// blocks are listed in the book's unresolvedLinks and droppedHtml.
void ImportMarkdown(const std::vector<Document>& documents, int splitLevel, Book* book);
// A page rendered for a terminal with overstrikes (bold: c BS c, underline: _ BS c): bold and
// underlined text become colours, the NAME line the title, and `name(section)` references to
// the pages in `pages` hotspots. A page of more than 48 KB becomes a topic per section
// ("bash(1): SHELL BUILTIN COMMANDS") and a topic of the page that lists them.
void ImportRenderedManPage(const std::string& page, const std::string& rendered,
                           const std::vector<std::string>& pages, Book* book);
// An Info manual: its name ("sed") and its text, the parts of a split manual joined after
// its main file.
struct InfoManual {
  std::string name;
  std::string text;
};

// Info manuals, each a database named after it: a topic per node, named and titled after
// the node, with its Next, Prev and Up links in a frozen first line; menu entries, index
// entries and "*note" references hotspots, to nodes of any manual imported with it.
void ImportInfo(const std::vector<InfoManual>& manuals, Book* book);
// The files of a split manual's parts ("sed.info-1") as its indirect table lists them.
std::vector<std::string> InfoParts(const std::string& text);

// A text file as one topic named after the file.
void ImportText(const std::string& file, const std::string& text, Book* book);
// An ASCII topic file: a topic at each ">>name" line. Its bytes are code page 437.
void ImportAsciiTopics(const std::string& file, const std::string& bytes, Book* book);

// Adds a first topic "h.contents" (unless the book has one already): for one document a
// list of its topics, for several a line for each document, leading to its first topic,
// with its topics beneath unless it lists them itself.
void AddContentsTopic(Book* book);

// The source text of the book: every line wrapped to 78 columns, every character in code page
// 437 (others transliterated: curly quotes to straight, dashes to "-", "(c)" for the copyright
// sign...), titles and names cut to the format's limits, topics too large for the format
// split into linked parts, and more topics than a database holds dealt into several.
std::string WriteSource(const Book& book, ImportReport* report);

// The nearest form in code page 437 of a character that it lacks ("" for one best left
// out, "?" when nothing is close): one rule for every importer and `build --translit`.
std::string Transliteration(char32_t codePoint);

}  // namespace convert
