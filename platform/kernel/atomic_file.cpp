// SPDX-License-Identifier: MIT
// Atomic replacement of a file: a unique temporary file beside the target, fsync, rename.
#include <platform/kernel/atomic_file.h>
#include <platform/kernel/kernel_testing.h>
#include <platform/kernel/link_policy.h>
#include <platform/kernel/process.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

int failWriteCountdown = 0;
int failWriteError = 0;

bool InjectedWriteFailure() {
  if (failWriteCountdown <= 0) return false;
  return --failWriteCountdown == 0;
}

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A FIFO without a reader would block the open for ever: it fails with ENXIO instead, and
// the descriptor is made blocking again once it is open.
int OpenWithoutWaiting(const std::string& path, int flags) {
  int descriptor = ::open(path.c_str(), flags | O_NONBLOCK);
  if (descriptor >= 0) ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  return descriptor;
}

// A file that cannot be cut back keeps the partial bytes; the write's own error is what
// the caller reports.
void CutBack(int descriptor, long long length) {
  if (::ftruncate(descriptor, static_cast<off_t>(length)) != 0) return;
}

// The open descriptor that a path such as /dev/stdout or /dev/fd/3 names, or -1.
int InheritedDescriptor(const std::string& path) {
  int number = -1;
  if (path == "/dev/stdout")
    number = 1;
  else if (path == "/dev/stderr")
    number = 2;
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    std::size_t length = std::strlen(prefix);
    if (path.compare(0, length, prefix) != 0 || path.size() == length) continue;
    if (path.find_first_not_of("0123456789", length) != std::string::npos) return -1;
    number = std::atoi(path.c_str() + length);
  }
  return number >= 0 && ::fcntl(number, F_GETFD) >= 0 ? number : -1;
}

mode_t CreationMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

namespace atomic_file {

// A folder that cannot be opened or flushed (some file systems refuse) does not undo a
// rename that happened.
void SyncFolder(const std::string& folder) {
  int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  ::fsync(descriptor);
  ::close(descriptor);
}

std::string FollowLinks(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    char buffer[PATH_MAX];
    ssize_t length = ::readlink(current.c_str(), buffer, sizeof buffer - 1);
    if (length < 0) return current;
    std::string link(buffer, std::size_t(length));
    current = (link.front() == '/') ? link : FolderOf(current) + "/" + link;
  }
  return current;
}

AtomicFile::~AtomicFile() {
  if (descriptor_ >= 0 || !temporary_.empty()) Discard();
}

int AtomicFile::Open(const std::string& path, SpecialTarget special) {
  if (descriptor_ >= 0) Discard();
  error_ = 0;
  writeThrough_ = false;
  temporary_.clear();
  // A descriptor named as a file (/dev/stdout, /dev/fd/N, /proc/self/fd/N) is written through
  // that descriptor, even when it leads to a regular file: the caller's shell opened it,
  // perhaps to append, and replacing the file would lose what the shell meant to keep.
  if (int inherited = InheritedDescriptor(path);
      inherited >= 0 && special == SpecialTarget::kWriteThrough) {
    descriptor_ = ::fcntl(inherited, F_DUPFD_CLOEXEC, 3);
    if (descriptor_ < 0) return error_ = errno;
    target_ = path;
    writeThrough_ = true;
    return 0;
  }
  if (!path.empty() && path.back() == '/') return error_ = EISDIR;
  if (int refused = link_policy::ResolveForWriting(path, &target_)) return error_ = refused;
  struct stat info {};
  bool exists = ::lstat(target_.c_str(), &info) == 0;
  // A link that appeared since the chain was judged is not followed behind the rule's back.
  if (exists && S_ISLNK(info.st_mode)) return error_ = EACCES;
  if (exists && S_ISDIR(info.st_mode)) return error_ = EISDIR;
  // A file its user may not write is not replaced behind its back, although the folder
  // would allow the rename.
  if (exists && S_ISREG(info.st_mode) && ::access(target_.c_str(), W_OK) != 0)
    return error_ = errno;
  if (exists && !S_ISREG(info.st_mode)) {
    if (special == SpecialTarget::kRefuse) return error_ = EINVAL;
    descriptor_ = OpenWithoutWaiting(target_, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (descriptor_ < 0) return error_ = errno;
    writeThrough_ = true;
    return 0;
  }
  std::string pattern =
      FolderOf(target_) + "/." + target_.substr(target_.rfind('/') + 1) + ".XXXXXX";
  descriptor_ = ::mkstemp(pattern.data());
  if (descriptor_ < 0) return error_ = errno;
  temporary_ = pattern;
  ::fcntl(descriptor_, F_SETFD, FD_CLOEXEC);
  // The replacement keeps the old file's permissions and, where allowed, its owner.
  if (exists) {
    ::fchmod(descriptor_, info.st_mode & 07777);
    if (::fchown(descriptor_, info.st_uid, info.st_gid) != 0) {
      // Only the owner's own files can be given away; keeping our ownership is the fallback.
    }
  } else {
    ::fchmod(descriptor_, CreationMode());
  }
  return 0;
}

int AtomicFile::Write(const void* bytes, std::size_t count) {
  if (error_ != 0) return error_;
  if (descriptor_ < 0) return error_ = EBADF;
  if (InjectedWriteFailure()) return error_ = failWriteError;
  return error_ = process::WriteAll(descriptor_, bytes, count);
}

int AtomicFile::Commit(Sync sync) {
  if (descriptor_ < 0) return error_ != 0 ? error_ : EBADF;
  if (error_ != 0) {
    Discard();
    return error_;
  }
  if (writeThrough_) {
    int closed = ::close(descriptor_);
    descriptor_ = -1;
    return closed == 0 ? 0 : (error_ = errno);
  }
  if (sync != Sync::kLater && ::fsync(descriptor_) != 0) error_ = errno;
  if (::close(descriptor_) != 0 && error_ == 0) error_ = errno;
  descriptor_ = -1;
  if (error_ == 0 && ::rename(temporary_.c_str(), target_.c_str()) != 0) error_ = errno;
  if (error_ != 0) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
    return error_;
  }
  temporary_.clear();
  if (sync == Sync::kNow) SyncFolder(FolderOf(target_));
  return 0;
}

int AtomicFile::CommitNew(const std::string& path) {
  if (error_ != 0 || writeThrough_ || (descriptor_ < 0 && temporary_.empty())) {
    int error = error_ != 0 ? error_ : EBADF;
    Discard();
    return error;
  }
  if (descriptor_ >= 0) {
    if (::fsync(descriptor_) != 0) error_ = errno;
    if (::close(descriptor_) != 0 && error_ == 0) error_ = errno;
    descriptor_ = -1;
    if (error_ != 0) {
      Discard();
      return error_;
    }
  }
  int moved = ::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
  if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // A file system without the no-replace rename: a hard link fails on an existing name too.
    moved = ::link(temporary_.c_str(), path.c_str());
    if (moved == 0) ::unlink(temporary_.c_str());
  }
  if (moved != 0) {
    int error = errno;
    if (error != EEXIST) Discard();
    return error;
  }
  temporary_.clear();
  target_ = path;
  SyncFolder(FolderOf(path));
  return 0;
}

void AtomicFile::Discard() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

AppendFile::~AppendFile() {
  if (descriptor_ >= 0) Discard();
}

int AppendFile::Open(const std::string& path) {
  if (descriptor_ >= 0) Discard();
  error_ = 0;
  std::string target;
  if (int refused = link_policy::ResolveForWriting(path, &target)) return error_ = refused;
  descriptor_ = OpenWithoutWaiting(target, O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
  if (descriptor_ < 0) return error_ = errno;
  struct stat info {};
  if (::fstat(descriptor_, &info) != 0) error_ = errno;
  regular_ = S_ISREG(info.st_mode);
  oldLength_ = regular_ ? static_cast<long long>(info.st_size) : 0;
  if (error_ != 0) {
    ::close(descriptor_);
    descriptor_ = -1;
  }
  return error_;
}

int AppendFile::Write(const void* bytes, std::size_t count) {
  if (error_ != 0) return error_;
  if (descriptor_ < 0) return error_ = EBADF;
  error_ = InjectedWriteFailure() ? failWriteError : process::WriteAll(descriptor_, bytes, count);
  if (error_ != 0 && regular_) CutBack(descriptor_, oldLength_);
  return error_;
}

int AppendFile::Commit() {
  if (descriptor_ < 0) return error_ != 0 ? error_ : EBADF;
  if (error_ == 0 && regular_ && ::fsync(descriptor_) != 0) error_ = errno;
  if (error_ != 0) {
    Discard();
    return error_;
  }
  int closed = ::close(descriptor_);
  descriptor_ = -1;
  return closed == 0 ? 0 : (error_ = errno);
}

void AppendFile::Discard() {
  if (descriptor_ < 0) return;
  if (regular_) CutBack(descriptor_, oldLength_);
  ::close(descriptor_);
  descriptor_ = -1;
}

int WriteFileAtomically(const std::string& path, std::string_view bytes, SpecialTarget special) {
  AtomicFile file;
  if (int error = file.Open(path, special)) return error;
  if (int error = file.Write(bytes)) return error;
  return file.Commit();
}

}  // namespace atomic_file

namespace platform_testing {

void FailNthAtomicWrite(int countdown, int error) {
  failWriteCountdown = countdown;
  failWriteError = error;
}

}  // namespace platform_testing
