// Hooks for tests: where the profiles live. Production code never includes this header.
#pragma once

#include <string>

namespace platform_testing {

// A directory used instead of the configuration directory; empty restores the default.
void SetProfileDirectory(const std::string& directory);
// A file used as WIN.INI; empty restores the default.
void SetWinIniPath(const std::string& path);
// The full path a profile name resolves to.
std::string ProfilePath(const char* fileName);

}  // namespace platform_testing
