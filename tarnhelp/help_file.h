// SPDX-License-Identifier: MIT
// What every tarnhelp command does with a help file: open it (or report why not), walk
// the chain of its databases and their topics, read a topic into a decoded buffer, name
// it, and turn its OEM text into UTF-8 that is safe to print.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "files.h"

// Opens the file ("-": standard input). On failure writes "tarnhelp: PATH: REASON" to
// standard error and returns 0; the caller then exits with kExitCannotOpen.
ContextNumber OpenOrReport(const std::string& path);

// The exit statuses: a file that cannot be used outweighs nothing found.
constexpr int kExitSuccess = 0;
constexpr int kExitNotFound = 1;
constexpr int kExitCannotOpen = 2;
constexpr int kExitUsage = 2;

// A loaded table's bytes: its block holds the stored bytes and one zero byte more.
struct TableBytes {
  HGLOBAL block = 0;
  const BYTE* bytes = nullptr;
  DWORD size = 0;
};
TableBytes LockTable(WORD database, int kind);
void UnlockTable(const TableBytes& table);

// The databases of a file in chain order: the first one, then each appended one.
std::vector<DatabaseRecord> DatabaseChain(ContextNumber first);
// "compressed", "ascii" or "text".
const char* KindName(const DatabaseRecord& record);

// The topics of one database in stored order: topic numbers 0 to count - 1 in
// topic-number form for a compressed database (never 0x8000 or more of them), the
// topic lines of an ASCII topic file, the one topic of a plain text file.
std::vector<ContextNumber> TopicsOf(const DatabaseRecord& record);

// Reads and decodes a topic into a block the caller owns. Empty when the topic cannot be
// read; a topic that could be read but not decoded is a block without lines.
std::vector<BYTE> ReadDecodedTopic(ContextNumber cn);
// The same through a walk over the topic's database, for commands that read them all.
std::vector<BYTE> ReadDecodedTopic(TopicWalk& walk, ContextNumber cn);
TopicBuffer TopicBufferOf(std::vector<BYTE>& decoded);

// Calls visit(view) for every line of the decoded topic, in the numbering that
// SetControlLineMode(everyLine) gives. Lines number at most 0xFFFE.
template <typename Visit>
void ForEachLine(std::vector<BYTE>& decoded, BYTE everyLine, Visit visit) {
  if (decoded.empty()) return;
  TopicBuffer topic = TopicBufferOf(decoded);
  SetControlLineMode(&topic, everyLine);
  LineRecordView view{};
  for (WORD line = 1; line < 0xFFFF && GetLineRecord(line, &topic, &view); ++line) visit(view);
}

// The name ContextNameOf writes, "" when it writes none.
std::string TopicName(ContextNumber cn);
// The name a listing shows: TopicName, and for a topic without a context string
// "database!#N", N its number form, which `show` and hotspots also take.
std::string ListedName(ContextNumber cn);
// The text of the topic's last :n line, as the viewer takes its title; "" without one.
std::string TitleOf(std::vector<BYTE>& decoded);

// A context string in stored order with its raw context map entry (-1 past the map).
struct StoredContext {
  std::string name;
  long topic;
};
// At most the header's context count, and no further than the table's end.
std::vector<StoredContext> StoredContexts(const DatabaseRecord& record);
// The context strings that name each topic of a compressed database, by topic index.
std::vector<std::vector<std::string>> NamesByTopic(const DatabaseRecord& record);

// The page of --codepage N, given before the command or among its options: every file the
// command opens takes it, and build writes in it. 437 without one.
CodePage ChosenCodePage();
void SetChosenCodePage(CodePage page);

// Appends OEM text of the page as UTF-8 screen glyphs: control bytes become their pictures.
void AppendDisplayText(std::string* out, const BYTE* text, std::size_t length, CodePage page);
void AppendDisplayText(std::string* out, const std::string& text, CodePage page);
// The command line is UTF-8, help files are OEM: converts text to OEM bytes of the page.
// Text that is not UTF-8 is taken as OEM bytes already; false when a character has no OEM
// form.
bool CommandLineToOem(const char* text, std::string* oem, CodePage page);

// The number of cn's database in the chain (from 1, 0 when it is none of them) and the
// index of its topic in that database's stored order.
void LocateTopic(const std::vector<DatabaseRecord>& chain, ContextNumber cn, int* database,
                 unsigned* index);

// Opens each file in turn and calls visit(path, chain) with its databases; each is closed
// before the next opens, so files of one name in two folders are both seen. False when
// some file could not be opened (it was reported).
template <typename Visit>
bool ForEachHelpFile(const std::vector<std::string>& paths, Visit visit) {
  bool allOpened = true;
  for (const std::string& path : paths) {
    ContextNumber first = OpenOrReport(path);
    if (!first) {
      allOpened = false;
      continue;
    }
    visit(path, DatabaseChain(first));
    CloseDatabase(first);
  }
  return allOpened;
}
