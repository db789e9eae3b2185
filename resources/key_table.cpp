// SPDX-License-Identifier: MIT
// The names of the keys and the key list written from the key table.
#include <resources/key_table.h>

#include <cctype>

namespace resources {
namespace {

struct VirtualKeyName {
  WORD key;
  const char* name;
};
constexpr VirtualKeyName kVirtualKeyNames[] = {
    {VK_BACK, "Backspace"}, {VK_TAB, "Tab"},       {VK_RETURN, "Enter"},   {VK_ESCAPE, "Escape"},
    {VK_SPACE, "Space"},    {VK_PRIOR, "Page Up"}, {VK_NEXT, "Page Down"}, {VK_END, "End"},
    {VK_HOME, "Home"},      {VK_LEFT, "Left"},     {VK_UP, "Up"},          {VK_RIGHT, "Right"},
    {VK_DOWN, "Down"},      {VK_INSERT, "Ins"},    {VK_DELETE, "Del"},     {VK_F1, "F1"},
    {VK_F2, "F2"},          {VK_F3, "F3"},         {VK_F10, "F10"},
};

bool SameLetterBound(const KeyBinding& a, const KeyBinding& b) {
  return a.flags == 0 && b.flags == 0 && a.key < 0x80 && b.key < 0x80 && std::isalpha(a.key) &&
         std::tolower(a.key) == std::tolower(b.key);
}

}  // namespace

std::string KeyName(const KeyBinding& binding) {
  if (!(binding.flags & FVIRTKEY)) return std::string(1, char(binding.key));
  std::string name;
  if (binding.flags & FCONTROL) name += "Ctrl+";
  if (binding.flags & FALT) name += "Alt+";
  if (binding.flags & FSHIFT) name += "Shift+";
  for (const VirtualKeyName& entry : kVirtualKeyNames)
    if (entry.key == binding.key) return name + entry.name;
  return name + char(binding.key);
}

std::string KeysOf(const KeyHelp& row) {
  std::string keys = row.keys;
  const KeyBinding* named[std::size(kKeyBindings)];
  std::size_t count = 0;
  for (const KeyBinding& binding : kKeyBindings) {
    if (row.command == 0 || binding.command != row.command || binding.mode != row.mode) continue;
    bool again = false;
    for (std::size_t i = 0; i < count; ++i) again = again || SameLetterBound(*named[i], binding);
    if (again) continue;
    named[count++] = &binding;
    if (!keys.empty()) keys += ", ";
    keys += KeyName(binding);
  }
  return keys;
}

std::vector<std::string> KeyListLines() {
  std::vector<std::string> lines;
  for (const KeyHelp& row : kKeyHelp) {
    std::string line = "  " + KeysOf(row);
    line.resize(std::max(line.size() + 2, kKeyListColumn), ' ');
    lines.push_back(line + row.does);
  }
  return lines;
}

}  // namespace resources
