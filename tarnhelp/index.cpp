// SPDX-License-Identifier: MIT
// tarnhelp index: builds the word indexes that searches use, ahead of the first search.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "commands.h"
#include "files.h"
#include "help_file.h"
#include "index/indexed_search.h"

namespace {

constexpr const char* kUsage =
    "usage: tarnhelp index [--prune] [--jobs N] FILE...\n"
    "       tarnhelp index --verify FILE...\n"
    "\n"
    "Reads every topic of each FILE and writes its word index to the cache folder\n"
    "($XDG_CACHE_HOME/tarnview/index, by default ~/.cache/tarnview/index), where the\n"
    "viewer's Global Search and 'tarnhelp search' find it. A FILE that changes later is\n"
    "indexed again by the next search, and its old index removed. The folder is kept\n"
    "within $TARNVIEW_INDEX_MAX (or IndexMax in KVX.INI; default 256M), the least\n"
    "recently used indexes removed first. A folder that another user owns or may\n"
    "write to is not used. Exit status 0, or 2 when a FILE cannot be opened or its\n"
    "index cannot be written.\n"
    "\n"
    "  --prune   first remove the indexes whose help file has gone or changed; FILE\n"
    "            may then be left out\n"
    "  --jobs N  index with at most N processes (default: one for each processor)\n"
    "  --verify  write nothing: read the index of each FILE whole, check it against\n"
    "            its checksum and say 'good', 'damaged', 'stale' (whole, but not made\n"
    "            for the FILE as it is) or 'missing'. A search checks only the parts\n"
    "            it reads, so some damage shows only here. Exit status 0 when every\n"
    "            index is good, 1 when one is not, 2 when a FILE cannot be opened\n";

// The files are opened here too, so that what cannot be opened is reported in order: while
// the workers index them, or first when one is standard input, which must be read before
// they start.
int RunIndex(const std::vector<std::string>& files, bool prune, unsigned jobs) {
  if (!CheckIndexFolder()) return kExitCannotOpen;
  if (prune && word_index::PruneIndexes() != 0) return kExitCannotOpen;
  std::vector<char> usable(files.size(), 0);
  bool opened = true;
  auto openEach = [&] {
    for (std::size_t i = 0; i < files.size(); ++i)
      opened = ForEachHelpFile({files[i]},
                               [&](const std::string&, const std::vector<DatabaseRecord>& chain) {
                                 usable[i] = !chain.empty();
                               }) &&
               opened;
  };
  std::vector<int> results;
  // One another indexer is writing is waited for: the index is there once this returns.
  if (std::find(files.begin(), files.end(), "-") == files.end()) {
    results = word_index::IndexFiles(files, jobs, true, true, openEach);
  } else {
    openEach();
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < files.size(); ++i)
      paths.push_back(usable[i] ? EnginePath(files[i]) : std::string());
    results = word_index::IndexFiles(paths, jobs, true, true);
  }
  bool written = true;
  for (std::size_t i = 0; i < results.size(); ++i) {
    // Another indexer is still writing it: it will be there when that one ends.
    if (!usable[i] || results[i] == 0 || results[i] == EWOULDBLOCK) continue;
    std::fprintf(stderr, "tarnhelp: %s: cannot write its index: %s\n", files[i].c_str(),
                 std::strerror(results[i]));
    written = false;
  }
  return opened && written ? kExitSuccess : kExitCannotOpen;
}

int RunVerify(const std::vector<std::string>& files) {
  if (!CheckIndexFolder()) return kExitCannotOpen;
  static constexpr const char* kVerdicts[] = {"good", "damaged", "stale", "missing"};
  bool allGood = true;
  bool opened = ForEachHelpFile(files, [&](const std::string& path,
                                           const std::vector<DatabaseRecord>& chain) {
    word_index::IndexCheck check = chain.empty() ? word_index::IndexCheck::kMissing
                                                 : word_index::CheckIndex(chain.front().firstTopic);
    allGood = allGood && check == word_index::IndexCheck::kSound;
    WriteOut(path + ": " + kVerdicts[static_cast<int>(check)] + "\n");
  });
  if (!opened) return kExitCannotOpen;
  return allGood ? kExitSuccess : kExitNotFound;
}

}  // namespace

void AddIndex(CLI::App* app, int* status) {
  CLI::App* command = AddCommand(app, "index", kUsage);
  auto files = std::make_shared<std::vector<std::string>>();
  auto prune = std::make_shared<bool>(false);
  auto verify = std::make_shared<bool>(false);
  auto jobs = std::make_shared<unsigned>(std::max(1u, std::thread::hardware_concurrency()));
  CLI::Option* pruning = command->add_flag("--prune", *prune);
  CLI::Option* jobsOption = command->add_option("--jobs", *jobs)->check(CLI::Range(1u, 1024u));
  command->add_flag("--verify", *verify)->excludes(pruning)->excludes(jobsOption);
  command->add_option("FILE", *files);
  command->callback([=] {
    if (files->empty() && (*verify || !pruning->count())) throw CLI::RequiredError("FILE");
    *status = *verify ? RunVerify(*files) : RunIndex(*files, *prune, *jobs);
  });
}
