// tarnhelp show: one topic, found by name as the viewer finds it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands.h"
#include "help_file.h"
#include "json.h"

namespace {

constexpr const char* kUsage =
    "usage: tarnhelp show FILE [NAME] [--plain | --raw | --json]\n"
    "\n"
    "Shows the topic that NAME names, looked up in all the context strings of FILE's\n"
    "databases (NAME may be OTHER!CONTEXT to look in another file). Without NAME,\n"
    "or with an empty one, shows the first topic of FILE. Control lines are left out.\n"
    "\n"
    "  --plain  no colours, even on a terminal\n"
    "  --raw    the stored bytes of each line, unconverted\n"
    "  --json   the topic as {\"name\": ..., \"lines\": [...]}, control lines included\n"
    "\n"
    "Exit status 1 and \"Context Topic not Found: NAME\" when there is no such topic.\n";

enum class Style { kColour, kPlain, kRaw, kJson };

// The ANSI forms of the viewer's eight colour pairs (attribute -> text on background):
// black, red, green, yellow on white for 0-3, white, red, green, yellow on black for 4-7.
struct AnsiColours {
  int foreground;
  int background;
};
constexpr AnsiColours kColourTable[8] = {
    {30, 47}, {31, 47}, {32, 47}, {33, 47}, {37, 40}, {31, 40}, {32, 40}, {33, 40},
};

// Writes the escape for an attribute's colours unless they are already in force.
void SwitchColour(std::string* out, unsigned attribute, int* current) {
  // Attributes of 8 and above take the colours of row (attribute modulo 8), as the viewer does.
  int row = static_cast<int>(attribute % 8);
  if (row == *current) return;
  *current = row;
  *out += "\x1b[" + std::to_string(kColourTable[row].foreground) + ';' +
          std::to_string(kColourTable[row].background) + 'm';
}

// Runs as the painter draws them: each pair covers its run length from where the last
// one ended (past the text it covers nothing), and the rest of the line is attribute 0.
void AppendColouredLine(std::string* out, const LineRecordView& line) {
  unsigned column = 0;
  int current = -1;
  for (WORD i = 0; i < line.pairCount && column < line.textLength; ++i) {
    unsigned run = line.pairs[2 * i + 1];
    unsigned shown = run < line.textLength - column ? run : line.textLength - column;
    if (shown == 0) continue;
    SwitchColour(out, line.pairs[2 * i], &current);
    AppendDisplayText(out, line.text + column, shown);
    column += shown;
  }
  if (column < line.textLength) {
    SwitchColour(out, 0, &current);
    AppendDisplayText(out, line.text + column, line.textLength - column);
  }
  if (current >= 0) *out += "\x1b[0m";
}

std::string ShowLines(std::vector<BYTE>& decoded, Style style) {
  std::string out;
  ForEachLine(decoded, 0, [&](const LineRecordView& line) {
    if (style == Style::kRaw)
      out.append(reinterpret_cast<const char*>(line.text), line.textLength);
    else if (style == Style::kColour)
      AppendColouredLine(&out, line);
    else
      AppendDisplayText(&out, line.text, line.textLength);
    out += '\n';
  });
  return out;
}

// A name typed on a UTF-8 terminal is looked up by its OEM bytes. FindContext reads the
// two bytes after an empty name's NUL, so the copy carries them.
ContextNumber FindByName(const char* name, ContextNumber first) {
  std::string sought;
  if (!CommandLineToOem(name, &sought)) sought = name;
  sought.append(2, '\0');
  return FindContext(sought.c_str(), MakeContextNumber(DatabaseHandleOf(first), 0));
}

}  // namespace

int RunShow(int argc, char** argv) {
  if (AsksForHelp(argc, argv)) {
    std::fputs(kUsage, stdout);
    return kExitSuccess;
  }
  const char* path = nullptr;
  const char* name = nullptr;
  const char* noColour = std::getenv("NO_COLOR");
  bool colour = isatty(STDOUT_FILENO) && !(noColour && noColour[0]);
  Style style = colour ? Style::kColour : Style::kPlain;
  bool options = true;
  for (int i = 0; i < argc; ++i) {
    const char* argument = argv[i];
    if (options && std::strcmp(argument, "--") == 0) {
      options = false;
    } else if (options && std::strcmp(argument, "--plain") == 0) {
      style = Style::kPlain;
    } else if (options && std::strcmp(argument, "--raw") == 0) {
      style = Style::kRaw;
    } else if (options && std::strcmp(argument, "--json") == 0) {
      style = Style::kJson;
    } else if (options && argument[0] == '-' && argument[1] == '-') {
      return UsageError(kUsage, "unknown option", argument);
    } else if (!path) {
      path = argument;
    } else if (!name) {
      name = argument;
    } else {
      return UsageError(kUsage, "unexpected argument", argument);
    }
  }
  if (!path) return UsageError(kUsage, "missing FILE", nullptr);

  ContextNumber first = OpenOrReport(path);
  if (!first) return kExitCannotOpen;
  ContextNumber found = (name && name[0]) ? FindByName(name, first) : first;
  if (found == 0) {
    std::fprintf(stderr, "Context Topic not Found: %s\n", name);
    CloseDatabase(0);
    return kExitNotFound;
  }
  std::vector<BYTE> decoded = ReadDecodedTopic(found);
  std::string out;
  if (style == Style::kJson) {
    AppendJsonTopic(&out, TopicName(found), decoded);
    out += '\n';
  } else {
    out = ShowLines(decoded, style);
  }
  WriteOut(out);
  CloseDatabase(0);
  return kExitSuccess;
}
