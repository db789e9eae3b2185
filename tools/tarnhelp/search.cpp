// tarnhelp search: the topics whose text contains a string, found as the viewer's global
// search finds them.
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "help_file.h"
#include "platform/oem.h"
#include "search/indexed_search.h"
#include "search/topic_text.h"

namespace {

constexpr const char* kUsage =
    "usage: tarnhelp search [--no-index] TEXT FILE...\n"
    "\n"
    "Prints every topic of the FILEs with a text line that contains TEXT, the letters\n"
    "A to Z matching either case: one line per topic, its name, a tab, and the first\n"
    "line that matches. Control lines and a topic's frozen heading lines are not\n"
    "searched. Exit status 0 when something was found, 1 when nothing was, 2 when a\n"
    "FILE cannot be opened.\n"
    "\n"
    "The word index of a FILE in ~/.cache/tarnview/index (see 'tarnhelp index') chooses\n"
    "the topics to read; a FILE without one is read whole and its index written.\n"
    "  --no-index   read every topic, and read or write no index\n";

// The first line of the topic that contains the pattern, as the global search reads
// lines: at most 255 characters each, control lines and frozen heading lines passed over.
bool FirstMatchingLine(ContextNumber cn, const std::string& pattern, std::string* match,
                       word_index::IndexedSearch* index) {
  std::vector<BYTE> decoded = ReadDecodedTopic(cn);
  if (decoded.empty()) return false;
  TopicBuffer topic = TopicBufferOf(decoded);
  index->TopicRead(cn, &topic);
  SetControlLineMode(&topic, 1);
  char line[256];
  int skip = 0;
  for (WORD j = 1; j < 0xFFFF && GetLineText(j, sizeof line, line, &topic) != 0; ++j) {
    if (line[0] == ':') {
      if (line[1] == 'z') skip = FrozenLineCountOf(line + 2);
      continue;
    }
    // A count below 0 freezes no line, so it hides none from the search either.
    if (skip > 0) {
      --skip;
      continue;
    }
    if (TextContains(pattern.c_str(), line)) {
      *match = line;
      return true;
    }
  }
  return false;
}

}  // namespace

int RunSearch(int argc, char** argv) {
  if (AsksForHelp(argc, argv)) {
    std::fputs(kUsage, stdout);
    return kExitSuccess;
  }
  int first = 0;
  bool useIndexes = true;
  if (first < argc && std::strcmp(argv[first], "--no-index") == 0) useIndexes = false, ++first;
  if (first < argc && std::strcmp(argv[first], "--") == 0) ++first;
  if (argc - first < 2) return UsageError(kUsage, "needs TEXT and at least one FILE", nullptr);
  std::string pattern;
  bool canMatch = CommandLineToOem(argv[first], &pattern);

  int status = kExitNotFound;
  bool openFailed = false;
  for (int i = first + 1; i < argc; ++i) {
    ContextNumber file = OpenOrReport(argv[i]);
    if (!file) {
      openFailed = true;
      continue;
    }
    std::string out;
    word_index::IndexedSearch index(pattern.c_str(), useIndexes && canMatch);
    std::vector<DatabaseRecord> chain = DatabaseChain(file);
    for (const DatabaseRecord& record : chain) index.Plan(record.firstTopic);
    for (const DatabaseRecord& record : chain) {
      for (ContextNumber cn : TopicsOf(record)) {
        std::string match;
        if (!canMatch || !index.MustRead(cn) || !FirstMatchingLine(cn, pattern, &match, &index)) continue;
        AppendDisplayText(&out, TopicName(cn));
        out += '\t';
        AppendDisplayText(&out, match);
        out += '\n';
        status = kExitSuccess;
      }
      index.Walked(record.firstTopic);
    }
    WriteOut(out);
    index.Finish();
    // Each file is closed before the next opens, so files of one name in two
    // directories are both searched.
    CloseDatabase(file);
  }
  return openFailed ? kExitCannotOpen : status;
}
