// SPDX-License-Identifier: MIT
// Profile text of any bytes through every parse and rewrite; a rewrite must read back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ini.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  // The first line names a section and a key, the rest is the file.
  std::size_t end = all.find('\n');
  std::string_view names = all.substr(0, end == std::string_view::npos ? 0 : end);
  std::string_view text = end == std::string_view::npos ? all : all.substr(end + 1);
  std::size_t eq = names.find('=');
  std::string_view section = names.substr(0, eq == std::string_view::npos ? names.size() : eq);
  std::string_view key =
      eq == std::string_view::npos ? std::string_view("k") : names.substr(eq + 1);
  ini::FindValue(text, section, key);
  ini::ListNames(text, section);
  ini::ListNames(text, std::nullopt);
  bool plainNames = section.find_first_of("[]=\r\n;") == std::string_view::npos &&
                    key.find_first_of("[]=\r\n;") == std::string_view::npos;
  std::string written = ini::Replace(text, section, key, std::string_view("value"));
  // A well-formed section and key, once written, read back exactly.
  auto trimmed = [](std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
  };
  if (plainNames && !trimmed(section).empty() && !trimmed(key).empty() &&
      trimmed(section) == section && trimmed(key) == key) {
    auto value = ini::FindValue(written, section, key);
    if (!value || *value != "value") std::abort();
  }
  ini::Replace(text, section, key, std::nullopt);
  ini::Replace(text, section, std::nullopt, std::nullopt);
  return 0;
}
