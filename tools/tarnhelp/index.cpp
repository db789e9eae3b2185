// tarnhelp index: builds the word indexes that searches use, ahead of the first search.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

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

int RunIndex(const std::vector<std::string>& files) {
  bool written = true;
  bool opened = ForEachHelpFile(files, [&](const std::string& path, const std::vector<DatabaseRecord>& chain) {
    int error = chain.empty() ? EIO : word_index::BuildIndex(chain.front().firstTopic);
    if (error) {
      std::fprintf(stderr, "tarnhelp: %s: cannot write its index: %s\n", path.c_str(), std::strerror(error));
      written = false;
    }
  });
  return opened && written ? kExitSuccess : kExitCannotOpen;
}

}  // namespace

void AddIndex(CLI::App* app, int* status) {
  CLI::App* command = AddCommand(app, "index", kUsage);
  auto files = std::make_shared<std::vector<std::string>>();
  command->add_option("FILE", *files)->required();
  command->callback([=] { *status = RunIndex(*files); });
}
