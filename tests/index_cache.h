// SPDX-License-Identifier: MIT
// Points the word-index cache (XDG_CACHE_HOME) at a folder of the build tree that is
// the test's own, so that no test reads or writes the user's cache, and removes it after.
// The target defines TARN_TEST_CACHE.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class ScopedIndexCache {
 public:
  ScopedIndexCache() {
    static int made = 0;
    folder_ = std::filesystem::path(TARN_TEST_CACHE) /
              (std::to_string(getpid()) + "-" + std::to_string(++made));
    std::filesystem::remove_all(folder_);
    setenv("XDG_CACHE_HOME", folder_.c_str(), 1);
  }
  ~ScopedIndexCache() {
    unsetenv("XDG_CACHE_HOME");
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  ScopedIndexCache(const ScopedIndexCache&) = delete;
  ScopedIndexCache& operator=(const ScopedIndexCache&) = delete;
  const std::filesystem::path& Folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
};
