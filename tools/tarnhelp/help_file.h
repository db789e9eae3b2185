// What every tarnhelp command does with a help file: open it (or report why not), walk
// the chain of its databases and their topics, read a topic into a decoded buffer, name
// it, and turn its OEM text into UTF-8 that is safe to print.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/engine.h"

// Opens the file. On failure writes "Cannot open PATH: 0xCODE, TEXT" to standard error,
// followed by the reason on a line of its own when the engine gives one, and
// returns 0; the caller then exits with kExitCannotOpen.
ContextNumber OpenOrReport(const char* path);

constexpr int kExitSuccess = 0;
constexpr int kExitNotFound = 1;
constexpr int kExitCannotOpen = 2;
constexpr int kExitUsage = 2;

// The databases of a file in chain order: the first one, then each appended one.
std::vector<DatabaseRecord> DatabaseChain(ContextNumber first);
WORD HandleOf(const DatabaseRecord& record);
// "compressed", "ascii" or "text".
const char* KindName(const DatabaseRecord& record);
// The database name of the header, "" for ASCII topic files and plain text files.
std::string DatabaseName(const DatabaseRecord& record);

// The topics of one database in stored order: topic numbers 0 to count - 1 in
// topic-number form for a compressed database (never 0x8000 or more of them), the
// topic lines of an ASCII topic file, the one topic of a plain text file.
std::vector<ContextNumber> TopicsOf(const DatabaseRecord& record);

// Reads and decodes a topic into a block the caller owns. Empty when the topic cannot be
// read; a topic that could be read but not decoded is a block without lines.
std::vector<BYTE> ReadDecodedTopic(ContextNumber cn);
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

// Appends OEM text as UTF-8 screen glyphs: control bytes become their pictures.
void AppendDisplayText(std::string* out, const BYTE* text, std::size_t length);
void AppendDisplayText(std::string* out, const std::string& text);
// Writes the whole text to standard output.
void WriteOut(const std::string& text);

// True when some argument is --help or -h.
bool AsksForHelp(int argc, char** argv);
// Writes "tarnhelp: MESSAGE" and the command's usage to standard error; returns kExitUsage.
int UsageError(const char* usage, const char* message, const char* argument);

// The command line is UTF-8, help files are OEM: converts text to OEM bytes. Text that is
// not UTF-8 is taken as OEM bytes already; false when a character has no OEM form.
bool CommandLineToOem(const char* text, std::string* oem);
