// SPDX-License-Identifier: MIT
// File locks as open-file-description locks: they can be tested without being taken,
// which flock cannot do.
#include <platform/kernel/file_lock.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace {

struct flock WholeFile(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return lock;
}

// The lock taken is on the file the name still gives.
bool StillNamed(int descriptor, const std::string& path) {
  struct stat held {
  }, named{};
  return ::fstat(descriptor, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

int FileLock::TryTake(const std::string& path) {
  Release();
  // A holder that removes the file between the open and the lock leaves it to the next
  // round; a few rounds are plenty, since each means another holder came and went.
  for (int round = 0; round < 8; ++round) {
    int descriptor =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600);
    if (descriptor < 0) return errno;
    struct flock lock = WholeFile(F_WRLCK);
    if (::fcntl(descriptor, F_OFD_SETLK, &lock) != 0) {
      int error = errno == EAGAIN || errno == EACCES ? EWOULDBLOCK : errno;
      ::close(descriptor);
      return error;
    }
    if (StillNamed(descriptor, path)) {
      descriptor_ = descriptor;
      path_ = path;
      return 0;
    }
    ::close(descriptor);
  }
  return EWOULDBLOCK;
}

int FileLock::Take(const std::string& path, int waitMilliseconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
  for (;;) {
    int error = TryTake(path);
    if (error != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) return error;
    ::poll(nullptr, 0, 5);
  }
}

void FileLock::Release() {
  if (descriptor_ < 0) return;
  ::unlink(path_.c_str());
  ::close(descriptor_);
  descriptor_ = -1;
}

bool IsFileLockHeld(const std::string& path) {
  int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
  if (descriptor < 0) return false;
  // A write lock is asked about even on a descriptor opened for reading.
  struct flock lock = WholeFile(F_WRLCK);
  bool held = ::fcntl(descriptor, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
  ::close(descriptor);
  return held;
}
