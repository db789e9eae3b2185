// SPDX-License-Identifier: MIT
// The help compiler: source text to help databases and back.
//
// A HelpSource is the whole content of a help file as an author sees it: databases in
// file order, each with its settings, its topics and their lines. ParseSource reads the
// source format (docs/source-format.md), BuildHelpFile writes the compressed format,
// ReadHelpSource reads a compressed file back into a HelpSource and WriteSource prints a
// HelpSource as source text, so that decompiling is ReadHelpSource then WriteSource.
// Text is held in the OEM character set of help files (code page 437), one byte per
// character. Nothing is thrown: every operation reports by its return value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/layout.h"
#include "platform/kernel/oem.h"

namespace compiler {

// A cross-reference of a hotspot: a context string, or a 16-bit number (the low word of a
// topic's ContextNumber in the same database).
struct HotspotSource {
  std::uint8_t firstColumn = 0;
  std::uint8_t lastColumn = 0;
  bool isNumber = false;
  std::uint16_t number = 0;
  std::string target;  // nonempty unless isNumber
  bool operator==(const HotspotSource&) const = default;
};

struct AttributePair {
  std::uint8_t attribute = 0;  // never 0xFF: that byte is the end mark
  std::uint8_t runLength = 0;
  bool operator==(const AttributePair&) const = default;
};

struct LineSource {
  std::string text;  // at most 254 bytes
  std::vector<AttributePair> pairs;
  std::vector<HotspotSource> hotspots;
  bool operator==(const LineSource&) const = default;
};

struct TopicSource {
  std::vector<std::string> contexts;  // the names given on its .topic line, in order
  std::vector<LineSource> lines;
  std::string sourceFile;  // where it was defined, for messages; empty when read from a file
  int sourceLine = 0;
  std::vector<int> lineSourceLines;  // the source line of each of `lines`, when parsed
  bool operator==(const TopicSource& other) const {
    return contexts == other.contexts && lines == other.lines;
  }
};

// One entry of an explicit context table: a name and the raw topic number of its map entry.
struct ContextSource {
  std::string name;
  std::uint16_t topic = 0;
  bool operator==(const ContextSource&) const = default;
};

using ::kMagicCompressed;
using ::kMagicCompressedOld;

struct DatabaseSource {
  std::string name;  // at most 13 characters
  bool caseSensitive = false;
  std::uint8_t controlChar = ':';
  std::uint16_t contextBase = 0;
  std::uint16_t magic = kMagicCompressed;
  std::uint16_t version = 2;
  // With an explicit table the contexts are stored exactly as listed and topics name
  // none; otherwise every topic's names are stored in topic order.
  bool explicitContexts = false;
  std::vector<ContextSource> contexts;
  // False for a file that stores context strings without a context map (".no-context-map").
  bool contextMap = true;
  std::vector<TopicSource> topics;
  bool operator==(const DatabaseSource&) const = default;
};

struct HelpSource {
  std::vector<DatabaseSource> databases;
  // The code page the text is stored in: the file holds no mark of it, so a source says
  // it (".codepage N") and a viewer is told it.
  CodePage codePage = CodePage::k437;
  bool operator==(const HelpSource&) const = default;
};

// "FILE:LINE:COLUMN: MESSAGE", LINE and COLUMN counted from 1 (0 when not known).
struct SourceError {
  std::string file;
  int line = 0;
  int column = 0;
  std::string message;
  std::string Describe() const;
};

// Appends the databases of one source text to `into`. False on the first error.
bool ParseSource(std::string_view fileName, std::string_view text, HelpSource* into,
                 SourceError* error);

// How hard the compiler works for a small file. Each level adds one step to the one
// before; kFast is the first compiler's single pass (`build --fast`), kSmallest all steps.
enum class Coding {
  kFast,             // words of the line texts as keywords, greedy expansion codes
  kOptimalParse,     // the same keywords, the cheapest parse under the code lengths
  kKeywordRounds,    // keywords chosen again in rounds from what the parse shows
  kDealtByUse,       // keyword numbers dealt over the four groups by use
  kRepeatedStrings,  // candidates from repeated strings too, where they help
  kSmallest,         // then the keywords that save least exchanged for ones that save more
};

struct ParseOptions {
  bool transliterate = false;          // characters outside the code page become their nearest form
  CodePage codePage = CodePage::k437;  // of a source without a ".codepage" line
  std::size_t mostErrors = 50;
};

struct ParseReport {
  std::vector<SourceError> errors;    // in source order, at most mostErrors
  std::vector<SourceError> warnings;  // in source order
  std::size_t transliterated = 0;     // characters that --translit changed
};

// As above, but goes on past an error to the next line, so that one run reports every
// error of the text. True when there was none.
bool ParseSource(std::string_view fileName, std::string_view text, HelpSource* into,
                 const ParseOptions& options, ParseReport* report);

// Several sources parsed at once by up to `jobs` threads. `reports` gets one report for
// each source that parsing them one after another would read (it stops after the source
// that brings the errors to options.mostErrors), and `into` their databases in order:
// the same as ParseSource over each in turn. True when there was no error.
struct NamedText {
  std::string_view fileName;
  std::string_view text;
};
bool ParseSources(const std::vector<NamedText>& sources, const ParseOptions& options, unsigned jobs,
                  HelpSource* into, std::vector<ParseReport>* reports);

// What a help source or a help file may hold and the viewer cannot follow: hotspots whose
// target names no topic in these databases, two topics named alike in one database, and
// (with `reachability`) topics that no path of hotspots from a contents topic reaches.
struct Finding {
  std::size_t database = 0;  // index in source.databases
  std::size_t topic = 0;
  int line = -1;  // index in the topic's lines, -1 for the topic itself
  std::string message;
};
// `aliases[d]` are other names by which database d is reached ("file.hlp", "file").
std::vector<Finding> FindProblems(const HelpSource& source,
                                  const std::vector<std::vector<std::string>>& aliases,
                                  bool reachability);

struct BuildOptions {
  bool keywords = true;  // keyword substitution
  bool huffman = true;   // the Huffman stage
  Coding coding = Coding::kSmallest;
  unsigned jobs = 1;  // databases coded at once; the bytes do not depend on it
};

struct BuildReport {
  std::size_t databases = 0;
  std::size_t topics = 0;
  std::size_t decodedBytes = 0;  // all topics' decoded text
  std::size_t storedBytes = 0;   // the whole file
};

// Writes every database of the source, appended one after another. On error returns
// false with a message that names the database and topic or table at fault, and leaves
// `file` empty.
bool BuildHelpFile(const HelpSource& source, const BuildOptions& options,
                   std::vector<std::uint8_t>* file, BuildReport* report, std::string* error);
// The same, the source used up: each database's lines are given up once its text is laid
// out for coding, so that a large source and its coding are not held at once. What
// messages name (settings, contexts, where topics were defined) stays.
bool BuildHelpFile(HelpSource&& source, const BuildOptions& options,
                   std::vector<std::uint8_t>* file, BuildReport* report, std::string* error);
// Why the source cannot be built for its number of databases ("" when it can): the
// engine reads no more than kMostDatabasesInFile of a file. BuildHelpFile checks it first.
std::string DatabaseCountError(const HelpSource& source);

// Several help files at once, their databases coded by `options.jobs` workers. Each
// file is built or fails on its own; true when all were built.
struct BuiltFile {
  std::vector<std::uint8_t> bytes;  // empty on error
  BuildReport report;
  std::string error;
};
bool BuildHelpFiles(const std::vector<const HelpSource*>& sources, const BuildOptions& options,
                    std::vector<BuiltFile>* built);

// Reads every compressed database of a file's chain. False, with a message, when the
// file does not begin with a compressed database.
bool ReadHelpSource(const std::vector<std::uint8_t>& file, HelpSource* source, std::string* error);

// The source text of a HelpSource; ParseSource of it gives the same HelpSource back.
std::string WriteSource(const HelpSource& source);

// ---- The decoded form of one line ---------------------------------------------------

// Appends the line's record as a decoded topic holds it: length byte, text, attribute
// block (its length word, the pairs, and after an 0xFF end mark the hotspot records).
void AppendLineRecord(const LineSource& line, std::vector<std::uint8_t>* out);

}  // namespace compiler
