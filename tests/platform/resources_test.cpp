// SPDX-License-Identifier: MIT
// Walks the resource tables: every dialog, control and text the program promises, the
// menu, no accelerator key bound twice, and the keys the menu names.
#include <gtest/gtest.h>
#include <resources/colours.h>
#include <resources/command_ids.h>
#include <resources/key_table.h>
#include <resources/resources.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace {

// Compares the program's resource tables with lists written out by hand. The dialog test finds
// each expected dialog with this linear search, which gives the first entry of that exact name or
// null, and then compares captions and controls position by position. The menu test first gathers
// the command ids of the menu and then holds each accelerator against that set, so the menu walk
// has to come before the accelerator loop. The tests only read the tables and share no other
// state.
const DialogTemplate* Dialog(const char* name) {
  for (const DialogTemplate& dialog : resources::Program().dialogs)
    if (std::string(dialog.name) == name) return &dialog;
  return nullptr;
}

// Each row of the topic colour table as a terminal and a style sheet write it.
TEST(Resources, TopicColoursAsEscapesAndCss) {
  const struct {
    const char* escape;
    const char* text;
    const char* background;
  } expected[resources::kTopicColourCount] = {
      {"\x1b[30;47m", "#000000", "#ffffff"}, {"\x1b[31;47m", "#ff0000", "#ffffff"},
      {"\x1b[32;47m", "#00c400", "#ffffff"}, {"\x1b[33;47m", "#ffff00", "#ffffff"},
      {"\x1b[37;40m", "#ffffff", "#000000"}, {"\x1b[31;40m", "#ff0000", "#000000"},
      {"\x1b[32;40m", "#00c400", "#000000"}, {"\x1b[33;40m", "#ffff00", "#000000"},
  };
  for (int row = 0; row < resources::kTopicColourCount; ++row) {
    const resources::TopicColours& colours = resources::kTopicColourTable[row];
    EXPECT_EQ(resources::AnsiEscapeOf(colours), expected[row].escape) << row;
    EXPECT_EQ(resources::CssColourOf(colours.text), expected[row].text) << row;
    EXPECT_EQ(resources::CssColourOf(colours.background), expected[row].background) << row;
  }
}

// The hue of a colour in degrees, -1 for a grey.
double HueOf(const resources::Colour& c) {
  double r = c.red, g = c.green, b = c.blue;
  double high = std::max({r, g, b}), low = std::min({r, g, b});
  if (high == low) return -1;
  double hue = high == r   ? (g - b) / (high - low)
               : high == g ? 2 + (b - r) / (high - low)
                           : 4 + (r - g) / (high - low);
  return std::fmod(hue * 60 + 360, 360);
}

// On a web page every row reads at 4.5:1 on its own background, in the hue of the table's
// colour (within a degree, for rounding), while the table itself stays the terminal's.
TEST(Resources, WebColoursKeepHueAndReachContrast) {
  for (int row = 0; row < resources::kTopicColourCount; ++row) {
    const resources::TopicColours& table = resources::kTopicColourTable[row];
    const resources::TopicColours web = resources::WebColoursOf(table);
    EXPECT_GE(resources::ContrastOf(web.text, web.background), 4.5) << row;
    EXPECT_EQ(resources::CssColourOf(web.background), resources::CssColourOf(table.background));
    double hue = HueOf(table.text), webHue = HueOf(web.text);
    if (hue < 0)
      EXPECT_LT(webHue, 0) << row;
    else
      EXPECT_NEAR(webHue, hue, 1.0) << row;
  }
  // Red, green and yellow on white fall short of it as the terminal has them.
  for (int row : {1, 2, 3})
    EXPECT_LT(resources::ContrastOf(resources::kTopicColourTable[row].text,
                                    resources::kTopicColourTable[row].background),
              4.5);
}

TEST(Resources, EveryDialogWithItsControls) {
  struct Expected {
    const char* dialog;
    const char* caption;
    std::vector<std::pair<int, std::string>> controls;  // id, text ("" for none)
  };
  const std::vector<Expected> expected = {
      {"HISTDLG", "Topic History", {{-1, "Topic:"}, {101, ""}, {1, "OK"}, {2, "Cancel"}}},
      {"OPENDLG",
       "Open Database",
       {{400, "Open File &Name:"},
        {401, ""},
        {402, "&Files:"},
        {404, ""},
        {406, "&Directories:"},
        {405, ""},
        {403, ""},
        {1, "&Open"},
        {2, "Cancel"}}},
      {"CLOSEDLG", "Close Database", {{-1, "Database:"}, {101, ""}, {1, "Close"}, {2, "Cancel"}}},
      {"LISTDLG", "List Databases", {{-1, "Databases:"}, {101, ""}, {1, "OK"}}},
      {"SRCHDLG",
       "Search for Topic",
       {{-1, "Topic to find:"}, {100, ""}, {1, "OK"}, {2, "Cancel"}}},
      {"DUPDLG", "Topics Found", {{-1, "Topics:"}, {101, ""}, {1, "OK"}, {2, "Cancel"}}},
      {"GSTATUS",
       "Global Search Status",
       {{-1, "Press ESC or Cancel button to abort search."},
        {-1, "Search for:"},
        {103, ""},
        {-1, "Searching database:"},
        {104, ""},
        {-1, "Databases remaining:"},
        {100, "0"},
        {-1, "Topics remaining:"},
        {101, "0"},
        {-1, "Topics matched:"},
        {102, "0"},
        {2, "Cancel"}}},
      {"ATOCDLG",
       "Select Table of Contents",
       {{-1, "Table of Contents:"}, {101, ""}, {1, "OK"}, {2, "Cancel"}}},
      {"PRINTBOX", "Windows Tarnview", {{-1, "Printing Topic:"}, {100, "Text"}, {2, "Cancel"}}},
      {"SETUPDLG",
       "Printer Setup",
       {{-1, "Printers:"}, {100, ""}, {1, "OK"}, {2, "Cancel"}, {101, "Setup..."}}},
      {"OPASTEDLG",
       "Paste Options",
       {{-1, "Destination"},
        {102, "Clipboard"},
        {103, "File"},
        {104, "File Mode"},
        {105, "Overwrite"},
        {106, "Append"},
        {100, "Paste File Name:"},
        {101, ""},
        {1, "OK"},
        {2, "Cancel"}}},
      {"RBUTDLG",
       "Right Button Commands",
       {{100, "Double Click"},
        {101, "Last Topic"},
        {102, "History"},
        {103, "Minimize Window"},
        {104, "Back Trace"},
        {105, "Continue Search"},
        {106, "Table of Contents"},
        {1, "OK"},
        {2, "Cancel"}}},
      {"CPAGEDLG",
       "Code Page",
       {{-1, "Code page of the help file:"}, {101, ""}, {1, "OK"}, {2, "Cancel"}, {102, "&Guess"}}},
      {"ABOUTDLG",
       "About Windows Tarnview",
       {{113, "WinTarnview"},
        {100, "Windows Tarnview - V" TARN_VERSION},
        {101, "Help File Viewer"},
        {1, "OK"}}},
  };
  EXPECT_EQ(resources::Program().dialogs.size(), expected.size());
  for (const Expected& want : expected) {
    const DialogTemplate* dialog = Dialog(want.dialog);
    ASSERT_NE(dialog, nullptr) << want.dialog;
    EXPECT_STREQ(dialog->caption, want.caption);
    ASSERT_EQ(dialog->controls.size(), want.controls.size()) << want.dialog;
    for (std::size_t i = 0; i < want.controls.size(); ++i) {
      const ControlTemplate& control = dialog->controls[i];
      EXPECT_EQ(control.id, want.controls[i].first) << want.dialog << " #" << i;
      EXPECT_EQ(std::string(control.text ? control.text : ""), want.controls[i].second)
          << want.dialog;
      // Every control lies inside its dialog.
      EXPECT_LE(control.x + control.cx, dialog->cx) << want.dialog << " #" << i;
      EXPECT_LE(control.y + control.cy, dialog->cy) << want.dialog << " #" << i;
    }
  }
}

TEST(Resources, MainMenuAndAcceleratorsAgree) {
  const MenuTemplate& menu = resources::Program().menus[0];
  EXPECT_STREQ(menu.name, "MainMenu");
  std::vector<std::string> bar;
  std::set<UINT> commands;
  for (const MenuItemTemplate& item : menu.items) {
    bar.push_back(item.text);
    if (!(item.flags & MF_POPUP)) commands.insert(item.id);
    for (const MenuItemTemplate& sub : item.items)
      if (!(sub.flags & MF_SEPARATOR)) {
        EXPECT_TRUE(commands.insert(sub.id).second) << sub.id;
      }
  }
  EXPECT_EQ(bar, (std::vector<std::string>{"&File", "&View", "&Databases", "&Options", "&Backtrack",
                                           "&Help"}));
  EXPECT_EQ(commands.size(), 29u);

  // Each table binds a key once, to a menu command or to one of the commands that only
  // keys send (numbered from find's up).
  const auto& tables = resources::Program().accelerators;
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_STREQ(tables[0].name, "KVXAccel");
  EXPECT_STREQ(tables[1].name, "KVXMatchAccel");
  std::map<std::string, UINT> named;
  for (const AcceleratorTemplate& table : tables) {
    std::set<std::pair<int, int>> keys;
    for (const ACCEL& entry : table.entries) {
      EXPECT_TRUE(keys.insert({entry.fVirt, entry.key}).second) << "bound twice: " << entry.key;
      EXPECT_TRUE(commands.count(entry.cmd) || entry.cmd >= kFindForwardCommand) << entry.cmd;
      if (&table == &tables[0])
        named[resources::KeyName(
            {entry.fVirt, entry.key, entry.cmd, resources::KeyMode::kAlways})] = entry.cmd;
    }
  }
  // The keys a menu entry names after its tab send its command.
  for (const MenuItemTemplate& item : menu.items)
    for (const MenuItemTemplate& sub : item.items) {
      const char* tab = sub.text ? std::strchr(sub.text, '\t') : nullptr;
      if (!tab) continue;
      std::string keys = tab + 1;
      for (std::size_t at = 0; at <= keys.size();) {
        std::size_t end = std::min(keys.find(',', at), keys.size());
        std::string key = keys.substr(at, end - at);
        EXPECT_EQ(named.count(key) ? named[key] : 0u, sub.id) << sub.text << ": " << key;
        at = end + 1;
      }
    }
  EXPECT_STREQ(resources::Program().icons[0].name, "WinTarnview");
}

}  // namespace
