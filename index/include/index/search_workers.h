// SPDX-License-Identifier: MIT
// The worker processes of a walked search, shared by `tarnhelp search` and the viewer's
// Global Search.
//
// The engine keeps its open files, databases and memory blocks in tables global to the
// process, so threads could only take turns inside it, and reading and decoding is nearly
// all of a search. The work is therefore cut into pieces (runs of topics), and each worker
// is a process forked from this one, with the engine's state as it was at the fork: it
// searches a run of consecutive pieces, weighted by the topics each will decode, and sends
// back each piece's result as soon as it has it. The caller takes the results in whatever
// order they come and puts them in order itself; a piece whose worker could not be forked,
// or ended early, is never taken, and is the caller's to search.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/process.h"

namespace search_workers {

// How many workers a search of pieces of these weights (the topics each will decode) pays
// for: one for about each `topicsAWorker` topics, at most `jobs` and one a piece; 1 means
// the caller searches alone.
unsigned WorkersFor(const std::vector<std::size_t>& weights, unsigned jobs,
                    std::size_t topicsAWorker);

// Where worker w of `workers` starts its run of pieces: at its share of the weights, each
// piece counted one more so that pieces with nothing to decode are shared too.
std::size_t RunStart(const std::vector<std::size_t>& weights, unsigned w, unsigned workers);

// How the pieces are shared out: each worker a run of consecutive pieces of its share of
// the weights, all workers forked at once; or each worker takes the first piece that no
// worker has taken yet, as soon as it is free, so that workers forked later (or slowed)
// take fewer, and the caller forks them one at a time (Fork), taking what has come in
// between and forking no more once it has what it needs or every piece is taken. Either
// way the pieces come back in any order.
enum class Sharing { kRuns, kNextFree };

class Pool {
 public:
  // Runs in the forked worker: the result of piece `piece`, in bytes the caller reads.
  using Search = std::function<std::string(std::size_t piece)>;
  using Take = std::function<void(std::size_t piece, std::string&& result)>;

  // A pool of at most `workers` processes over the pieces of these weights, forked here
  // with kRuns. `search` runs only in them, and must not touch what this process shows
  // or writes.
  Pool(const std::vector<std::size_t>& weights, unsigned workers, const Search& search,
       Sharing sharing = Sharing::kRuns);
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // Forks one more worker; false when there are `workers`, when every piece is taken
  // (kNextFree), or when the fork failed.
  bool Fork();
  // Waits at most `milliseconds` (-1: without end) for the workers to send something and
  // hands each whole result that has come to `take`; true once every worker has ended
  // (and been reaped).
  bool Gather(int milliseconds, const Take& take);
  // Ends the workers still running and reaps them; their pieces not taken stay undone.
  void Stop();
  // The workers forked.
  std::size_t Started() const { return workers_.size(); }

 private:
  std::vector<std::size_t> weights_;
  unsigned most_;
  Search search_;
  std::vector<process::Worker> workers_;
  std::vector<std::string> buffers_;  // what each worker sent that is not yet a whole result
  std::unique_ptr<process::SharedCounter> nextFree_;  // kNextFree: the first piece not taken
};

}  // namespace search_workers
