// SPDX-License-Identifier: MIT
// Hooks for tests: where the profiles live. Production code never includes this header.
#pragma once

#include <string>

namespace platform_testing {

// A directory used instead of the configuration directory; empty restores the default.
void SetProfileDirectory(const std::string& directory);
// A file used as WIN.INI; empty restores the default.
void SetWinIniPath(const std::string& path);
// The next `countdown`-th read of a profile (1 = the next one) fails with `error`, as a
// file that exists but cannot be read; 0 turns it off.
void FailNthProfileRead(int countdown, int error);
// The full path a profile name resolves to.
std::string ProfilePath(const char* fileName);

}  // namespace platform_testing
