// SPDX-License-Identifier: MIT
// The worker pool of a walked search: each result goes down the worker's pipe as its
// piece number and its length (two 64-bit words in this machine's order, the pipe never
// leaving it) and then its bytes.
#include "index/search_workers.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

namespace search_workers {
namespace {

constexpr std::size_t kHeaderBytes = 2 * sizeof(std::uint64_t);

// Takes the whole results at the front of a worker's buffer.
void TakeResults(std::string* buffer, const Pool::Take& take) {
  std::size_t at = 0;
  std::uint64_t header[2];
  while (buffer->size() - at >= kHeaderBytes) {
    std::memcpy(header, buffer->data() + at, kHeaderBytes);
    if (buffer->size() - at - kHeaderBytes < header[1]) break;
    take(static_cast<std::size_t>(header[0]), buffer->substr(at + kHeaderBytes, header[1]));
    at += kHeaderBytes + header[1];
  }
  buffer->erase(0, at);
}

}  // namespace

unsigned WorkersFor(const std::vector<std::size_t>& weights, unsigned jobs,
                    std::size_t topicsAWorker) {
  std::size_t toRead = 0;
  for (std::size_t weight : weights) toRead += weight;
  std::size_t wanted = std::max<std::size_t>(1, (toRead + topicsAWorker - 1) / topicsAWorker);
  return static_cast<unsigned>(std::min({static_cast<std::size_t>(jobs), weights.size(), wanted}));
}

Pool::Pool(const std::vector<std::size_t>& weights, unsigned workers, const Search& search,
           bool whilePiecesLeft) {
  using Taken = std::atomic<std::size_t>;
  static_assert(Taken::is_always_lock_free, "the count is shared between processes");
  // Without the shared count no worker is forked: the caller searches every piece.
  shared_ =
      ::mmap(nullptr, sizeof(Taken), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared_ == MAP_FAILED) {
    shared_ = nullptr;
    workers = 0;
  }
  Taken* taken = shared_ ? new (shared_) Taken(0) : nullptr;
  for (unsigned w = 0; w < workers && !(whilePiecesLeft && *taken >= weights.size()); ++w) {
    process::Worker worker = process::ForkWorker([&](int out) {
      for (const process::Worker& other : workers_) ::close(other.output);
      for (std::size_t piece; (piece = taken->fetch_add(1)) < weights.size();) {
        std::string result = search(piece);
        // One write a piece: most results are a few bytes, and a write costs more.
        std::uint64_t header[2] = {piece, result.size()};
        result.insert(0, reinterpret_cast<const char*>(header), kHeaderBytes);
        if (process::WriteAll(out, result.data(), result.size()) != 0) return 1;
      }
      return 0;
    });
    if (worker.pid < 0) break;
    workers_.push_back(worker);
  }
  buffers_.resize(workers_.size());
}

Pool::~Pool() {
  Stop();
  if (shared_) ::munmap(shared_, sizeof(std::atomic<std::size_t>));
}

bool Pool::Gather(int milliseconds, const Take& take) {
  bool ended =
      process::ReadWorkersFor(workers_, milliseconds, [&](std::size_t w, std::string_view bytes) {
        buffers_[w].append(bytes);
        TakeResults(&buffers_[w], take);
      });
  if (ended) Stop();
  return ended;
}

void Pool::Stop() { process::EndWorkers(workers_); }

}  // namespace search_workers
