// SPDX-License-Identifier: MIT
// The worker pool of a walked search: each result goes down the worker's pipe as its
// piece number and its length (two 64-bit words in this machine's order, the pipe never
// leaving it) and then its bytes.
#include "index/search_workers.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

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

std::size_t RunStart(const std::vector<std::size_t>& weights, unsigned w, unsigned workers) {
  std::size_t total = 0;
  for (std::size_t weight : weights) total += weight + 1;
  std::size_t share = total * w / workers, at = 0;
  for (std::size_t sum = 0; at < weights.size() && sum + weights[at] + 1 <= share; ++at)
    sum += weights[at] + 1;
  return at;
}

Pool::Pool(const std::vector<std::size_t>& weights, unsigned workers, const Search& search,
           Sharing sharing)
    : weights_(weights), most_(workers), search_(search) {
  if (sharing == Sharing::kNextFree) {
    nextFree_ = std::make_unique<process::SharedCounter>();
    // Without the shared counter the runs are shared out as usual.
    if (nextFree_->Shared()) return;
    nextFree_.reset();
  }
  while (Fork()) {
  }
}

bool Pool::Fork() {
  process::SharedCounter* next = nextFree_.get();
  const std::size_t pieces = weights_.size();
  unsigned w = static_cast<unsigned>(workers_.size());
  if (w >= most_ || (next && next->Peek() >= pieces)) return false;
  std::size_t from = RunStart(weights_, w, most_), to = RunStart(weights_, w + 1, most_);
  process::Worker worker = process::ForkWorker([&](int out) {
    for (const process::Worker& other : workers_) ::close(other.output);
    std::size_t run = from;
    auto nextPiece = [&] { return next ? next->Next() : run < to ? run++ : pieces; };
    for (std::size_t piece; (piece = nextPiece()) < pieces;) {
      std::string result = search_(piece);
      // One write a piece: most results are a few bytes, and a write costs more.
      std::uint64_t header[2] = {piece, result.size()};
      result.insert(0, reinterpret_cast<const char*>(header), kHeaderBytes);
      if (process::WriteAll(out, result.data(), result.size()) != 0) return 1;
    }
    return 0;
  });
  if (worker.pid < 0) return false;
  workers_.push_back(worker);
  buffers_.emplace_back();
  return true;
}

Pool::~Pool() { Stop(); }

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
