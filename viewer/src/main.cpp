// tarnview: answers --help and --version itself, then runs the viewer on the platform.
#include <cstdio>
#include <cstring>
#include <string>

#include "resources/key_table.h"
#include "resources/resources.h"
#include "viewer/window.h"

namespace {

constexpr const char* kUsage =
    "usage: tarnview [FILE...] [TOPIC] [-u | /u]\n"
    "\n"
    "Shows help databases. Each FILE (a token that names a file; \"~/\" is the home\n"
    "folder) is opened after the files of HELPFILES, and the last one becomes the\n"
    "current database. TOPIC names the first topic to show (\"*\" and \"?\" match any\n"
    "text and any one character); it is looked for in every open database, the one\n"
    "opened last first, and file.hlp!topic opens file.hlp to look topic up there.\n"
    "Without it, or when it is not found, the table of contents of the last database\n"
    "opened is shown. With -u the program ends with exit code 3 when it did not show\n"
    "a named topic, and at once when TOPIC is not found.\n"
    "\n"
    "HELPFILES lists the help files to open: files, directories (their *.hlp files)\n"
    "and patterns such as /usr/share/help/a*.hlp, separated by ':' or ';'. When\n"
    "HELPFILES is not set, the installed help is opened: $XDG_DATA_HOME/tarnview,\n"
    "tarnview under each folder of $XDG_DATA_DIRS, " TARN_INSTALL_DATADIR
    ",\n"
    "and share/tarnview beside the program's bin folder. When it is set, even\n"
    "empty, exactly what it names is opened.\n"
    "\n"
    "Keys:\n";

// After the key list.
constexpr const char* kUsageEnd =
    "\n"
    "Letters work in both cases, except j and k. In the find prompt Enter keeps the\n"
    "marks, Escape clears them, Up and Down bring back earlier texts; a capital\n"
    "letter in the text makes the case count.\n"
    "Settings are kept in KVX.INI in $XDG_CONFIG_HOME/tarnview.\n"
    "\n"
    "When the output is not a terminal (tarnview FILE | less), the first topic is\n"
    "written as plain text and the program ends. With NO_COLOR set, or on a terminal\n"
    "of fewer than 8 colours, colours show as bold, underline and reverse video.\n"
    "\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      for (const std::string& line : resources::KeyListLines()) std::puts(line.c_str());
      std::fputs(kUsageEnd, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::puts("tarnview " TARN_VERSION);
      return 0;
    }
  }
  return RunProgram(argc, argv, resources::Program(), TarnviewMain);
}
