// SPDX-License-Identifier: MIT
// The main window's routing: every entry of the menu and every key reaches a handler of
// its own, and the Databases menu's entries reach the one for entries; the key list, the
// bundled help's Keys topic and the manual page name every key of the key table.
#include <cctype>
#include <map>
#include <set>

#include "fixture.h"
#include "resources/key_table.h"

namespace {

void CollectCommands(std::span<const MenuItemTemplate> items, std::vector<UINT>* commands) {
  for (const MenuItemTemplate& item : items) {
    if (item.flags & MF_POPUP)
      CollectCommands(item.items, commands);
    else if (!(item.flags & MF_SEPARATOR))
      commands->push_back(item.id);
  }
}

TEST(CommandRouting, EveryMenuEntryAndKeyReachesAHandlerOfItsOwn) {
  std::vector<UINT> commands;
  CollectCommands(resources::Program().menus[0].items, &commands);
  ASSERT_EQ(commands.size(), 29u);
  std::map<CommandHandler, UINT> owners;
  for (UINT command : commands) {
    CommandHandler handler = RouteOfCommand(command);
    if (command == kNoOpenDatabasesCommand) {
      EXPECT_EQ(handler, nullptr);
      continue;
    }
    ASSERT_NE(handler, nullptr) << command;
    auto [owner, added] = owners.emplace(handler, command);
    EXPECT_TRUE(added) << command << " runs the handler of " << owner->second;
  }
  for (const resources::KeyBinding& key : resources::kKeyBindings) {
    EXPECT_NE(RouteOfCommand(key.command), nullptr) << resources::KeyName(key);
  }

  // The entries of the 100 slots share one handler that no menu command has.
  CommandHandler entry = RouteOfCommand(kFirstDatabaseCommand);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(owners.count(entry), 0u);
  std::set<UINT> taken(commands.begin(), commands.end());
  for (UINT id = kFirstDatabaseCommand; id <= kLastDatabaseCommand; ++id) {
    EXPECT_EQ(RouteOfCommand(id), entry) << id;
    EXPECT_EQ(taken.count(id), 0u) << id;
  }
  EXPECT_EQ(kLastDatabaseCommand - kFirstDatabaseCommand + 1, UINT(kDatabaseSlots));
  EXPECT_EQ(RouteOfCommand(kLastDatabaseCommand + 1), nullptr);
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every key is in the list once, under its command: a key added to the table shows in
// every list, and a row of the list names no command that lost its keys.
TEST(KeyList, NamesEveryKeyOnceUnderItsCommand) {
  std::map<std::pair<unsigned, resources::KeyMode>, int> rows;
  for (const resources::KeyHelp& row : resources::kKeyHelp) {
    ++rows[{row.command, row.mode}];
    EXPECT_FALSE(resources::KeysOf(row).empty()) << row.does;
  }
  for (const resources::KeyBinding& key : resources::kKeyBindings) {
    std::string name = resources::KeyName(key);
    EXPECT_EQ((rows[{key.command, key.mode}]), 1) << name;
    // Named in its row, a letter bound in both cases by one of them.
    std::string keys;
    for (const resources::KeyHelp& row : resources::kKeyHelp)
      if (row.command == key.command && row.mode == key.mode)
        keys = ", " + resources::KeysOf(row) + ", ";
    std::string other = name;
    if (name.size() == 1)
      other[0] = char(std::isupper(name[0]) ? std::tolower(name[0]) : std::toupper(name[0]));
    EXPECT_TRUE(keys.find(", " + name + ", ") != std::string::npos ||
                keys.find(", " + other + ", ") != std::string::npos)
        << name << " in " << keys;
  }
  for (const std::string& line : resources::KeyListLines()) {
    EXPECT_LE(line.size(), 78u) << line;
    EXPECT_EQ(line.find(".."), std::string::npos) << line;
  }
  // The letters of the menus and the keys of the pagers, as users look them up.
  const struct {
    const char* key;
    const char* does;
  } promised[] = {
      {"S", "Search"},         {"N", "Next: the next topic"},
      {"n", "the next match"}, {"Ctrl+D", "scroll down half a window"},
      {"Home, <", "the top"},  {"h", "Keys: this list"},
      {"F10", "the menu"},     {"X, q, F3, Ctrl+C", "Exit"},
  };
  for (const auto& p : promised) {
    bool found = false;
    for (const std::string& line : resources::KeyListLines())
      found = found ||
              (line.find(std::string("  ") + p.key) == 0 && line.find(p.does) != std::string::npos);
    EXPECT_TRUE(found) << p.key << " " << p.does;
  }
}

// The bundled help's Keys topic holds the key list's lines as they are, and the manual
// page an entry of its KEYS list for each row.
TEST(KeyList, IsInTheKeysTopicAndTheManualPage) {
  std::string source = ReadFile(fs::path(TARN_SOURCE_DIR) / "docs" / "tarnview.src");
  std::size_t keys = source.find("\n.topic h.keys");
  ASSERT_NE(keys, std::string::npos);
  std::string topic = source.substr(keys, source.find("\n.topic", keys + 1) - keys) + "\n";
  std::string manual = ReadFile(fs::path(TARN_SOURCE_DIR) / "docs" / "man" / "tarnview.1");
  for (std::size_t i = 0; i < std::size(resources::kKeyHelp); ++i) {
    const std::string line = resources::KeyListLines()[i];
    EXPECT_NE(topic.find("\n" + line + "\n"), std::string::npos) << line;
    const resources::KeyHelp& row = resources::kKeyHelp[i];
    std::string entry = ".It \"" + resources::KeysOf(row) + "\"\n" + row.does + "\n";
    EXPECT_NE(manual.find(entry), std::string::npos) << entry;
  }
}

}  // namespace
