// SPDX-License-Identifier: MIT
// Mapping a regular file read-only; the fault the tests inject stands for a failed mmap.
#include "platform/kernel/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

#include "platform/kernel/kernel_testing.h"

namespace {

// Searches map indexes on several threads at once.
std::atomic<int> failMapCountdown = 0;
std::atomic<int> failMapError = 0;

bool InjectedMapFailure(int* error) {
  int countdown = failMapCountdown.load();
  while (countdown > 0 && !failMapCountdown.compare_exchange_weak(countdown, countdown - 1)) {
  }
  if (countdown != 1) return false;
  *error = failMapError.load();
  return true;
}

}  // namespace

namespace mapped_file {

MappedFile::MappedFile(MappedFile&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    Close();
    bytes_ = std::exchange(other.bytes_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

MappedFile::~MappedFile() { Close(); }

void MappedFile::Close() {
  if (bytes_) ::munmap(bytes_, size_);
  bytes_ = nullptr;
  size_ = 0;
}

int MappedFile::Open(const std::string& path, std::uint64_t largest) {
  Close();
  int file;
  do {
    file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  } while (file < 0 && errno == EINTR);
  if (file < 0) return errno;
  struct stat info {};
  int error = 0;
  if (::fstat(file, &info) != 0) {
    error = errno;
  } else if (!S_ISREG(info.st_mode) || info.st_size <= 0 ||
             static_cast<std::uint64_t>(info.st_size) > largest) {
    error = EINVAL;
  } else if (!InjectedMapFailure(&error)) {
    std::size_t size = static_cast<std::size_t>(info.st_size);
    void* bytes = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file, 0);
    if (bytes == MAP_FAILED) {
      error = errno;
    } else {
      bytes_ = bytes;
      size_ = size;
    }
  }
  ::close(file);
  return error;
}

}  // namespace mapped_file

namespace platform_testing {

void FailNthMap(int countdown, int error) {
  failMapError = error;
  failMapCountdown = countdown;
}

}  // namespace platform_testing
