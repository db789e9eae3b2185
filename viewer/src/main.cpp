// tarnview: answers --help and --version itself, then runs the viewer on the platform.
#include <cstdio>
#include <cstring>

#include "resources/resources.h"
#include "viewer/window.h"

namespace {

constexpr const char* kUsage =
    "usage: tarnview [TOPIC] [-u | /u]\n"
    "\n"
    "Shows help databases. TOPIC names the first topic to show (\"*\" and \"?\" match\n"
    "any text and any one character); it is looked for in every open database, the\n"
    "one opened last first. Without it, or when it is not found, the table of\n"
    "contents of the last database opened is shown. With -u the program ends with\n"
    "exit code 3 when it did not show a named topic, and at once when TOPIC is not\n"
    "found.\n"
    "\n"
    "HELPFILES lists the help files to open: directories (their *.hlp files) and\n"
    "patterns such as /usr/share/help/a*.hlp, separated by ':' or ';'. When\n"
    "HELPFILES is not set, the installed help is opened: $XDG_DATA_HOME/tarnview,\n"
    "tarnview under each folder of $XDG_DATA_DIRS, " TARN_INSTALL_DATADIR ",\n"
    "and share/tarnview beside the program's bin folder. When it is set, even\n"
    "empty, exactly what it names is opened.\n"
    "\n"
    "Keys: arrows, Page Up, Page Down, Home and End scroll; Tab picks the next\n"
    "hotspot and Enter follows it (or double-click it); F10 opens the menu; X or F3\n"
    "quits. Settings are kept in KVX.INI in $XDG_CONFIG_HOME/tarnview.\n"
    "\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::puts("tarnview " TARN_VERSION);
      return 0;
    }
  }
  return RunProgram(argc, argv, resources::Program(), TarnviewMain);
}
