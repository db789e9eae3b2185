// tarnhelp index: builds the word indexes that searches use, ahead of the first search.
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "help_file.h"
#include "search/indexed_search.h"

namespace {

constexpr const char* kUsage =
    "usage: tarnhelp index FILE...\n"
    "\n"
    "Reads every topic of each FILE and writes its word index to the cache folder\n"
    "($XDG_CACHE_HOME/tarnview/index, by default ~/.cache/tarnview/index), where the\n"
    "viewer's Global Search and 'tarnhelp search' find it. A FILE that changes later is\n"
    "indexed again by the next search. Exit status 0, or 2 when a FILE cannot be opened\n"
    "or its index cannot be written.\n";

}  // namespace

int RunIndex(int argc, char** argv) {
  if (AsksForHelp(argc, argv)) {
    std::fputs(kUsage, stdout);
    return kExitSuccess;
  }
  int first = 0;
  if (first < argc && std::strcmp(argv[first], "--") == 0) ++first;
  if (argc - first < 1) return UsageError(kUsage, "needs at least one FILE", nullptr);
  int status = kExitSuccess;
  for (int i = first; i < argc; ++i) {
    ContextNumber file = OpenOrReport(argv[i]);
    if (!file) {
      status = kExitCannotOpen;
      continue;
    }
    if (int error = word_index::BuildIndex(file)) {
      std::fprintf(stderr, "tarnhelp: cannot write the index of %s: %s\n", argv[i], std::strerror(error));
      status = kExitCannotOpen;
    }
    CloseDatabase(file);
  }
  return status;
}
