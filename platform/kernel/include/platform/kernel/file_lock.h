// SPDX-License-Identifier: MIT
// Advisory locks on lock files, for work that one process at a time should do on a file
// (writing a help file's word index). The lock belongs to the open lock file, so a
// process's threads share it and a forked child does not take it over. The lock file is
// made when missing and removed by its holder when it lets go; a taker that finds it
// removed or replaced meanwhile takes the new one, so two holders never hold locks on
// different files of one name. A link is never followed to it.
#pragma once

#include <string>

class FileLock {
 public:
  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() { Release(); }

  // Takes the lock without waiting: 0, EWOULDBLOCK when another holder has it, or the
  // errno value of making or opening the lock file.
  int TryTake(const std::string& path);
  // The same, waiting at most that long for another holder to let go.
  int Take(const std::string& path, int waitMilliseconds);
  // Removes the lock file and lets go of the lock.
  void Release();
  bool Held() const { return descriptor_ >= 0; }
  // The lock file's path while it is held.
  const std::string& Path() const { return path_; }

 private:
  int descriptor_ = -1;
  std::string path_;
};

// True when someone holds the lock of that lock file; a missing lock file is held by none.
// It only looks: a holder that takes the lock meanwhile is not kept from it.
bool IsFileLockHeld(const std::string& path);
