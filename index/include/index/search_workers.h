// SPDX-License-Identifier: MIT
// The worker processes of a walked search, shared by `tarnhelp search` and the viewer's
// Global Search.
//
// The engine keeps its open files, databases and memory blocks in tables global to the
// process, so threads could only take turns inside it, and reading and decoding is nearly
// all of a search. The work is therefore cut into pieces (runs of topics), and each worker
// is a process forked from this one, with the engine's state as it was at the fork: it
// takes the first piece that no worker has taken yet (a counter the workers share), so
// that a worker forked late or given long pieces takes fewer, and sends back each piece's
// result as soon as it has it. The caller takes the results in whatever order they come
// and puts them in order itself; a piece whose worker ended early, or that no worker
// took, is never taken, and is the caller's to search.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/kernel/process.h"

namespace search_workers {

// How many workers a search of pieces of these weights (the topics each will decode) pays
// for: one for about each `topicsAWorker` topics, at most `jobs` and one a piece; 1 means
// the caller searches alone.
unsigned WorkersFor(const std::vector<std::size_t>& weights, unsigned jobs,
                    std::size_t topicsAWorker);

class Pool {
 public:
  // Runs in the forked worker: the result of piece `piece`, in bytes the caller reads.
  using Search = std::function<std::string(std::size_t piece)>;
  using Take = std::function<void(std::size_t piece, std::string&& result)>;

  // Forks `workers` processes over the pieces of these weights (only their number
  // counts here). `search` runs only in them, and must not touch what this process shows
  // or writes. With `whilePiecesLeft` no worker is forked once those forked before have
  // taken every piece: for pieces so quick that the forks are most of the work.
  Pool(const std::vector<std::size_t>& weights, unsigned workers, const Search& search,
       bool whilePiecesLeft = false);
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // Waits at most `milliseconds` (-1: without end) for the workers to send something and
  // hands each whole result that has come to `take`; true once every worker has ended
  // (and been reaped).
  bool Gather(int milliseconds, const Take& take);
  // Ends the workers still running and reaps them; their pieces not taken stay undone.
  void Stop();
  // The workers forked.
  std::size_t Started() const { return workers_.size(); }

 private:
  std::vector<process::Worker> workers_;
  std::vector<std::string> buffers_;  // what each worker sent that is not yet a whole result
  void* shared_ = nullptr;            // the mapping that holds the count of pieces taken
};

}  // namespace search_workers
