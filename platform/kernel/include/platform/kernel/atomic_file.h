// SPDX-License-Identifier: MIT
// Replacing a file's whole content so that a reader sees the old bytes or the new ones, never a
// mix, and a failure at any step leaves the old file as it was.
//
// The new content goes to a temporary file with a unique name in the folder of the file finally
// named (symbolic links are followed where the link rule allows, so a link stays a link and
// its target is replaced); it is
// flushed with fsync, given the permissions of the file it replaces (a new file gets what the
// umask gives), renamed over the target, and the folder is flushed too. A file that its user
// may not write is not replaced (EACCES). Two writers never share a temporary file. Every
// operation returns 0 or the errno value that made it fail.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace atomic_file {

// What to do when the path names something that exists but is not a regular file.
enum class SpecialTarget {
  kRefuse,        // fail with EINVAL (a profile or a printout must be a regular file)
  kWriteThrough,  // write to it directly (a device, a FIFO, /dev/stdout)
};

// When the file's bytes reach the disk.
enum class Sync {
  kNow,          // fsync before the rename, and the folder after it
  kFolderLater,  // fsync before the rename; the caller flushes the folder once for many files
  kLater,        // not here: the caller flushes many files at once (syncfs) before relying on them
};

// Flushes the folder's entries: a rename is durable only then.
void SyncFolder(const std::string& folder);

class AtomicFile {
 public:
  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  // Removes the temporary file unless Commit succeeded.
  ~AtomicFile();

  // A symbolic link at the path is followed as platform/link_policy.h allows; a link it
  // refuses fails the open with EACCES.
  int Open(const std::string& path, SpecialTarget special = SpecialTarget::kRefuse);
  // All bytes or an error; the first error sticks and is returned by every later call.
  int Write(const void* bytes, std::size_t count);
  int Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }
  // Flushes and renames into place (or, when writing through, just closes).
  int Commit(Sync sync = Sync::kNow);
  // Flushes and gives the file the name `path`, in the folder of the temporary file, only
  // when nothing has that name yet: EEXIST then, and the file stays ready for another
  // name. A new file is never put over one that exists, even by a writer racing this one.
  int CommitNew(const std::string& path);
  // Gives up: the temporary file is removed and the target is untouched.
  void Discard();

  // The file that is finally replaced, after following symbolic links.
  const std::string& TargetPath() const { return target_; }

 private:
  int descriptor_ = -1;
  int error_ = 0;
  bool writeThrough_ = false;
  std::string target_;
  std::string temporary_;
};

// Adding bytes at the end of a file that exists, so that a failure leaves the file as it
// was: when a write fails, the file is cut back to the length it had when opened. A file
// that is not regular (a device, a FIFO) is written as it is and cannot be cut back.
class AppendFile {
 public:
  AppendFile() = default;
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;
  // Cuts back and closes unless Commit succeeded.
  ~AppendFile();

  // ENOENT when the file does not exist: appending never creates one.
  // Links are followed as AtomicFile::Open follows them.
  int Open(const std::string& path);
  // All bytes or an error; the first error sticks, and the file is cut back at once.
  int Write(const void* bytes, std::size_t count);
  int Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }
  // Flushes and closes; a failure cuts back too.
  int Commit();
  // Gives up: the file is cut back to its old length.
  void Discard();

 private:
  int descriptor_ = -1;
  int error_ = 0;
  bool regular_ = false;
  long long oldLength_ = 0;
};

// The whole content in one call.
int WriteFileAtomically(const std::string& path, std::string_view bytes,
                        SpecialTarget special = SpecialTarget::kRefuse);

// The path that `path` finally names once symbolic links are followed (at most 40 of them); the
// path itself when it is not a link, and also when it does not exist yet.
std::string FollowLinks(const std::string& path);

}  // namespace atomic_file
