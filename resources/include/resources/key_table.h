// SPDX-License-Identifier: MIT
// Every key of the main window, in one table: the accelerator tables are built from it,
// and the key list of `tarnview --help`, the bundled help's Keys topic and the manual
// page are written from it. A key sends its command to the main window as a menu entry
// would; the F10 key and the mouse belong to the window manager and only appear in the
// list.
#pragma once

#include <platform/user/user.h>

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include <resources/command_ids.h>

namespace resources {

// The keys of kWhileMatchesShown are taken before the others while a find's matches are
// marked on screen, so there they win over a key of the same name.
enum class KeyMode : unsigned char { kAlways, kWhileMatchesShown };

struct KeyBinding {
  BYTE flags;  // as an ACCEL's: 0 for a typed character, or FVIRTKEY and the modifiers
  WORD key;    // the character, or the virtual key
  WORD command;
  KeyMode mode;
};

// clang-format off
inline constexpr KeyBinding kKeyBindings[] = {
    // Scrolling: the keys of the Part's window and those of the terminal pagers.
    {FVIRTKEY, VK_DOWN, kLineDownCommand, KeyMode::kAlways},
    {0, 'j', kLineDownCommand, KeyMode::kAlways},
    {FVIRTKEY, VK_UP, kLineUpCommand, KeyMode::kAlways},
    {0, 'k', kLineUpCommand, KeyMode::kAlways},
    {FVIRTKEY, VK_NEXT, kPageDownCommand, KeyMode::kAlways},
    {FVIRTKEY, VK_SPACE, kPageDownCommand, KeyMode::kAlways},
    {FVIRTKEY | FCONTROL, 'F', kPageDownCommand, KeyMode::kAlways},
    {FVIRTKEY, VK_PRIOR, kPageUpCommand, KeyMode::kAlways},
    {FVIRTKEY | FCONTROL, 'B', kPageUpCommand, KeyMode::kAlways},
    {FVIRTKEY | FCONTROL, 'D', kHalfPageDownCommand, KeyMode::kAlways},
    {FVIRTKEY | FCONTROL, 'U', kHalfPageUpCommand, KeyMode::kAlways},
    {FVIRTKEY, VK_HOME, kTopCommand, KeyMode::kAlways},
    {0, '<', kTopCommand, KeyMode::kAlways},
    {FVIRTKEY, VK_END, kBottomCommand, KeyMode::kAlways},
    {0, '>', kBottomCommand, KeyMode::kAlways},
    {FVIRTKEY, VK_LEFT, kColumnsLeftCommand, KeyMode::kAlways},
    {FVIRTKEY, VK_RIGHT, kColumnsRightCommand, KeyMode::kAlways},
    // Hotspots and going back.
    {FVIRTKEY, VK_TAB, kNextHotspotCommand, KeyMode::kAlways},
    {FVIRTKEY | FSHIFT, VK_TAB, kPreviousHotspotCommand, KeyMode::kAlways},
    {FVIRTKEY, VK_RETURN, kFollowHotspotCommand, KeyMode::kAlways},
    {FVIRTKEY, VK_BACK, kBacktrackCommand, KeyMode::kAlways},
    {FVIRTKEY | FALT, VK_LEFT, kBacktrackCommand, KeyMode::kAlways},
    // Find in the topic, and the keys of its matches.
    {0, '/', kFindForwardCommand, KeyMode::kAlways},
    {0, '?', kFindBackwardCommand, KeyMode::kAlways},
    {0, 'n', kNextMatchCommand, KeyMode::kWhileMatchesShown},
    {0, 'N', kPreviousMatchCommand, KeyMode::kWhileMatchesShown},
    {FVIRTKEY, VK_ESCAPE, kEndMatchesCommand, KeyMode::kWhileMatchesShown},
    // The letters of the menus, each in both cases.
    {0, 'S', kSearchCommand, KeyMode::kAlways}, {0, 's', kSearchCommand, KeyMode::kAlways},
    {0, 'E', kContinueSearchCommand, KeyMode::kAlways}, {0, 'e', kContinueSearchCommand, KeyMode::kAlways},
    {0, 'D', kDuplicateSearchCommand, KeyMode::kAlways}, {0, 'd', kDuplicateSearchCommand, KeyMode::kAlways},
    {0, 'G', kGlobalSearchCommand, KeyMode::kAlways}, {0, 'g', kGlobalSearchCommand, KeyMode::kAlways},
    {0, 'I', kHistoryCommand, KeyMode::kAlways}, {0, 'i', kHistoryCommand, KeyMode::kAlways},
    {0, 'L', kLastCommand, KeyMode::kAlways}, {0, 'l', kLastCommand, KeyMode::kAlways},
    {0, 'N', kNextCommand, KeyMode::kAlways}, {0, 'n', kNextCommand, KeyMode::kAlways},
    {0, 'B', kBackCommand, KeyMode::kAlways}, {0, 'b', kBackCommand, KeyMode::kAlways},
    {0, 'M', kViewNextListItemCommand, KeyMode::kAlways}, {0, 'm', kViewNextListItemCommand, KeyMode::kAlways},
    {0, 'T', kTableOfContentsCommand, KeyMode::kAlways}, {0, 't', kTableOfContentsCommand, KeyMode::kAlways},
    {0, 'W', kHideWindowCommand, KeyMode::kAlways}, {0, 'w', kHideWindowCommand, KeyMode::kAlways},
    {0, '=', kPrintTopicCommand, KeyMode::kAlways},
    {FVIRTKEY, VK_F2, kPrintTopicCommand, KeyMode::kAlways},
    {FVIRTKEY | FCONTROL, VK_INSERT, kPasteTopicCommand, KeyMode::kAlways},
    {FVIRTKEY, VK_F1, kHelpCommand, KeyMode::kAlways},
    {0, 'h', kKeysTopicCommand, KeyMode::kAlways}, {0, 'H', kKeysTopicCommand, KeyMode::kAlways},
    {0, 'X', kExitCommand, KeyMode::kAlways}, {0, 'x', kExitCommand, KeyMode::kAlways},
    {0, 'q', kExitCommand, KeyMode::kAlways}, {0, 'Q', kExitCommand, KeyMode::kAlways},
    {FVIRTKEY, VK_F3, kExitCommand, KeyMode::kAlways},
    {FVIRTKEY | FCONTROL, 'C', kExitCommand, KeyMode::kAlways},
};

// The key list, a row per command in the order shown. `keys` is written before the
// keys of the table (for the window manager's keys, with command 0).
struct KeyHelp {
  WORD command;
  KeyMode mode;
  const char* keys;
  const char* does;
};
inline constexpr KeyHelp kKeyHelp[] = {
    {kLineDownCommand, KeyMode::kAlways, "", "scroll down a line"},
    {kLineUpCommand, KeyMode::kAlways, "", "scroll up a line"},
    {kPageDownCommand, KeyMode::kAlways, "", "scroll down a window"},
    {kPageUpCommand, KeyMode::kAlways, "", "scroll up a window"},
    {kHalfPageDownCommand, KeyMode::kAlways, "", "scroll down half a window"},
    {kHalfPageUpCommand, KeyMode::kAlways, "", "scroll up half a window"},
    {kTopCommand, KeyMode::kAlways, "", "the top of the topic"},
    {kBottomCommand, KeyMode::kAlways, "", "the end of the topic"},
    {kColumnsLeftCommand, KeyMode::kAlways, "", "scroll wide lines back to the left"},
    {kColumnsRightCommand, KeyMode::kAlways, "", "scroll wide lines to the right"},
    {kNextHotspotCommand, KeyMode::kAlways, "", "pick the next hotspot"},
    {kPreviousHotspotCommand, KeyMode::kAlways, "", "pick the previous hotspot"},
    {kFollowHotspotCommand, KeyMode::kAlways, "", "follow the pick, as a double click does"},
    {kBacktrackCommand, KeyMode::kAlways, "", "back to the topic before (Backtrack)"},
    {kFindForwardCommand, KeyMode::kAlways, "", "find a text forward; Enter alone: again"},
    {kFindBackwardCommand, KeyMode::kAlways, "", "find a text backward; Enter alone: again"},
    {kNextMatchCommand, KeyMode::kWhileMatchesShown, "", "the next match (while matches are marked)"},
    {kPreviousMatchCommand, KeyMode::kWhileMatchesShown, "", "the previous match (while matches are marked)"},
    {kEndMatchesCommand, KeyMode::kWhileMatchesShown, "", "take the marks away; then n and N are Next"},
    {kSearchCommand, KeyMode::kAlways, "", "Search: a topic by its name"},
    {kContinueSearchCommand, KeyMode::kAlways, "", "Continue Search: the next topic found"},
    {kDuplicateSearchCommand, KeyMode::kAlways, "", "Duplicate Search: every topic found"},
    {kGlobalSearchCommand, KeyMode::kAlways, "", "Global Search: the text of every topic"},
    {kHistoryCommand, KeyMode::kAlways, "", "History: the topics shown"},
    {kLastCommand, KeyMode::kAlways, "", "Last: the topic shown before"},
    {kNextCommand, KeyMode::kAlways, "", "Next: the next topic in stored order"},
    {kBackCommand, KeyMode::kAlways, "", "Back: the topic before in stored order"},
    {kViewNextListItemCommand, KeyMode::kAlways, "", "View Next List Item"},
    {kTableOfContentsCommand, KeyMode::kAlways, "", "Table of Contents"},
    {kHideWindowCommand, KeyMode::kAlways, "", "Hide Window"},
    {kPrintTopicCommand, KeyMode::kAlways, "", "Print Topic"},
    {kPasteTopicCommand, KeyMode::kAlways, "", "Paste Topic"},
    {kHelpCommand, KeyMode::kAlways, "", "Help: the viewer's own help"},
    {kKeysTopicCommand, KeyMode::kAlways, "", "Keys: this list, in the viewer's help"},
    {0, KeyMode::kAlways, "F10", "the menu (or a click on the menu bar)"},
    {kExitCommand, KeyMode::kAlways, "", "Exit"},
};
// clang-format on

// The accelerators of one mode, in the table's order.
template <KeyMode mode>
constexpr auto AcceleratorsOf() {
  constexpr std::size_t count = [] {
    std::size_t n = 0;
    for (const KeyBinding& binding : kKeyBindings) n += binding.mode == mode;
    return n;
  }();
  std::array<ACCEL, count> accelerators{};
  std::size_t i = 0;
  for (const KeyBinding& binding : kKeyBindings)
    if (binding.mode == mode)
      accelerators[i++] = ACCEL{binding.flags, binding.key, binding.command};
  return accelerators;
}

// "Ctrl+F", "Page Down", "q": a key as the key list names it.
std::string KeyName(const KeyBinding& binding);
// The keys of a row of the key list, ", " between them; a letter bound in both cases to
// the same command is named once, as the table first has it.
std::string KeysOf(const KeyHelp& row);

// Where the key list's second column begins.
constexpr std::size_t kKeyListColumn = 28;
// The key list's lines: two blanks, the keys, blanks to kKeyListColumn, what they do.
std::vector<std::string> KeyListLines();

}  // namespace resources
