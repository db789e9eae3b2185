// SPDX-License-Identifier: MIT
// tarnview: answers --help and --version itself, refuses a bad command line and files
// that cannot be shown before the screen starts, then runs the viewer on the platform.
#include <cstdio>
#include <cstring>
#include <string>

#include "databases/databases.h"
#include "resources/key_table.h"
#include "resources/resources.h"
#include "viewer/settings.h"
#include "viewer/window.h"

namespace {

constexpr const char* kUsageLine = "usage: tarnview [-u | /u] [FILE...] [TOPIC]\n";

constexpr const char* kUsageText =
    "\n"
    "Shows help databases. Each FILE (a token that names an existing file, contains\n"
    "\"/\" or ends in \".hlp\"; \"~/\" is the home folder) is opened after the files of\n"
    "HELPFILES, and the last one becomes the current database; a FILE that cannot be\n"
    "opened, or that is neither a help file nor text, ends the program with status 2.\n"
    "TOPIC names the first topic to show, matched against whole names with the case\n"
    "of the letters ignored (\"*\" matches any text and \"?\" any one character); it is\n"
    "looked for in every open database, the one opened last first, and FILE!TOPIC\n"
    "opens FILE to look TOPIC up there. Without it, or when it is not found, the\n"
    "table of contents of the last database opened is shown. With -u the program ends\n"
    "with exit code 3 when it did not show a named topic, and at once when TOPIC is\n"
    "not found.\n"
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
    "  --codepage N   read the help files in code page N (437, 850, 852, 866, ...);\n"
    "                 without it, [CodePages] in KVX.INI (FILE=850) or\n"
    "                 TARNVIEW_CODEPAGE says, else 437; 'auto' guesses each\n"
    "                 file's page from its text\n"
    "  -h, --help     show this text\n"
    "  -V, --version  show the version\n"
    "After \"--\" every token is a FILE or a TOPIC, even one that begins with '-'.\n";

// Each FILE that cannot be shown is named on standard error with the reason; false
// when there was one.
bool StartFilesCanBeShown(const std::vector<std::string>& files) {
  bool all = true;
  for (const std::string& file : files) {
    std::string refusal = HelpFileRefusal(file.c_str());
    if (refusal.empty()) continue;
    std::fprintf(stderr, "tarnview: %s: %s\n", file.c_str(), refusal.c_str());
    all = false;
  }
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine commandLine{argc > 0 ? argc - 1 : 0, argc > 0 ? argv + 1 : argv};
  CommandLineRequest request = ParseCommandLine(commandLine);
  switch (request.action) {
    case CommandLineRequest::kShowHelp:
      std::fputs(kUsageLine, stdout);
      std::fputs(kUsageText, stdout);
      for (const std::string& line : resources::KeyListLines()) std::puts(line.c_str());
      std::fputs(kUsageEnd, stdout);
      return 0;
    case CommandLineRequest::kShowVersion:
      std::puts("tarnview " TARN_VERSION);
      return 0;
    case CommandLineRequest::kUnknownSwitch:
      std::fprintf(stderr, "tarnview: unknown option '%s'\n%sTry 'tarnview --help' for more.\n",
                   request.unknownSwitch.c_str(), kUsageLine);
      return 2;
    case CommandLineRequest::kBadCodePage:
      std::fprintf(stderr,
                   "tarnview: no code page '%s' (%s, auto)\n%sTry 'tarnview --help' for more.\n",
                   request.unknownSwitch.c_str(), CodePageList().c_str(), kUsageLine);
      return 2;
    case CommandLineRequest::kRun:
      break;
  }
  if (!StartFilesCanBeShown(request.files)) return 2;
  int code = RunProgram(argc, argv, resources::Program(), TarnviewMain);
  // Named once the screen is gone, where the list stays readable.
  if (!FilesLeftOut.empty())
    std::fprintf(stderr, "tarnview: %zu help files were left out (at most %d can be open):\n",
                 FilesLeftOut.size(), kDatabaseSlots);
  for (const std::string& file : FilesLeftOut) std::fprintf(stderr, "  %s\n", file.c_str());
  return code;
}
