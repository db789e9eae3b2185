// tarnhelp index: builds the word indexes that searches use, ahead of the first search.
#include <cstdio>
#include <cstring>
#include <memory>

#include "commands.h"
#include "help_file.h"
#include "index/indexed_search.h"

namespace {

constexpr const char* kUsage =
    "usage: tarnhelp index FILE...\n"
    "\n"
    "Reads every topic of each FILE and writes its word index to the cache folder\n"
    "($XDG_CACHE_HOME/tarnview/index, by default ~/.cache/tarnview/index), where the\n"
    "viewer's Global Search and 'tarnhelp search' find it. A FILE that changes later is\n"
    "indexed again by the next search. Exit status 0, or 2 when a FILE cannot be opened\n"
    "or its index cannot be written.\n";

// Each file is read in turn while the indexes of the files before it are being gathered
// and written beside it.
int RunIndex(const std::vector<std::string>& files) {
  std::vector<std::pair<std::string, std::shared_ptr<const int>>> started;
  bool opened = ForEachHelpFile(
      files, [&](const std::string& path, const std::vector<DatabaseRecord>& chain) {
        if (!chain.empty())
          started.emplace_back(path, word_index::StartIndex(chain.front().firstTopic));
      });
  word_index::WaitForIndexWrites();
  bool written = true;
  for (const auto& [path, result] : started) {
    if (*result == 0) continue;
    std::fprintf(stderr, "tarnhelp: %s: cannot write its index: %s\n", path.c_str(),
                 std::strerror(*result));
    written = false;
  }
  return opened && written ? kExitSuccess : kExitCannotOpen;
}

}  // namespace

void AddIndex(CLI::App* app, int* status) {
  CLI::App* command = AddCommand(app, "index", kUsage);
  auto files = std::make_shared<std::vector<std::string>>();
  command->add_option("FILE", *files)->required();
  command->callback([=] { *status = RunIndex(*files); });
}
