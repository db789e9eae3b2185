// The main window's routing: every entry of the menu and every accelerator reaches a
// handler of its own, and the Databases menu's entries reach the one for entries.
#include <map>
#include <set>

#include "fixture.h"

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
  ASSERT_EQ(commands.size(), 26u);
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
  for (const ACCEL& key : resources::Program().accelerators[0].entries) {
    EXPECT_NE(RouteOfCommand(key.cmd), nullptr) << key.cmd;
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

}  // namespace
