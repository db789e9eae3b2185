// SPDX-License-Identifier: MIT
// tarnhelp show: one topic, found by name as the viewer finds it.
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "commands.h"
#include "help_file.h"
#include "json.h"
#include "platform/kernel/process.h"
#include "resources/colours.h"
#include "text/topic_patterns.h"

namespace {

constexpr const char* kUsage =
    "usage: tarnhelp show [--plain | --raw | --json | --list] [--no-pager] FILE... [NAME]\n"
    "\n"
    "Shows the topic that NAME names, looked up in all the context strings of each\n"
    "FILE's databases in turn (NAME may be OTHER!CONTEXT to look in another file), as\n"
    "the engine compares it: in capitals or not unless the database's names are\n"
    "case-sensitive. With several arguments the last one is NAME. A NAME with the\n"
    "wildcards * (any text) or ? (any one character) shows every topic whose whole name\n"
    "it matches, in capitals or not, as the viewer does. Without NAME, or\n"
    "with an empty one, shows the first topic of each FILE; #N is the topic of number\n"
    "form N (as 'list' names topics without a name). Control lines are left out.\n"
    "On a terminal a topic taller than the screen is shown through $PAGER, else\n"
    "'pager', else 'less -R' (when none is installed, it is written as it is).\n"
    "\n"
    "  --plain  no colours, even on a terminal\n"
    "  --raw    the stored bytes of each line, unconverted\n"
    "  --json   the topic as {\"name\": ..., \"lines\": [...]}, control lines included;\n"
    "           with wildcards, every match in a document of records (docs/json.md)\n"
    "  --list   only the names and titles of the matching topics\n"
    "  --no-pager  write the topic to the terminal, never through a pager\n"
    "  --codepage N\n"
    "           read the text in code page N (437 by default; 850, 852, 866, ...)\n"
    "\n"
    "Exit status 1 and \"Context Topic not Found: NAME\" when there is no such topic\n"
    "(with --json, a document of no topics).\n";

enum class Style { kColour, kPlain, kRaw, kJson };

// Writes the escape for a run's colours unless they are already in force.
void SwitchColour(std::string* out, BYTE colour, int* current) {
  if (colour == *current) return;
  *current = colour;
  *out += resources::AnsiEscapeOf(resources::kTopicColourTable[colour]);
}

// The line's runs as the painter draws them, each in its colours.
void AppendColouredLine(std::string* out, const LineRecordView& line, CodePage page) {
  int current = -1;
  ForEachRun(line, line.textLength, [&](BYTE colour, std::size_t column, std::size_t count) {
    SwitchColour(out, colour, &current);
    AppendDisplayText(out, line.text + column, count, page);
  });
  if (current >= 0) *out += "\x1b[0m";
}

std::string ShowLines(std::vector<BYTE>& decoded, Style style, CodePage page) {
  std::string out;
  ForEachLine(decoded, 0, [&](const LineRecordView& line) {
    if (style == Style::kRaw)
      out.append(reinterpret_cast<const char*>(line.text), line.textLength);
    else if (style == Style::kColour)
      AppendColouredLine(&out, line, page);
    else
      AppendDisplayText(&out, line.text, line.textLength, page);
    out += '\n';
  });
  return out;
}

// A name typed on a UTF-8 terminal is looked up by its OEM bytes. A name without wildcards
// is compared as the engine compares it (exactly in a database whose header says its names
// are case-sensitive), as scripts and other readers of these files rely on. "#N" is the
// number form of a hotspot: FindContext takes it as an empty name followed by the two bytes
// of N.
ContextNumber FindByName(const char* name, ContextNumber first) {
  std::string sought;
  unsigned number = 0;
  int used = 0;
  if (std::sscanf(name, "#%5u%n", &number, &used) == 1 && name[used] == '\0' && number <= 0xFFFF) {
    sought =
        std::string(1, '\0') + static_cast<char>(number & 0xFF) + static_cast<char>(number >> 8);
    ContextNumber found = FindContext(sought.data(), MakeContextNumber(DatabaseHandleOf(first), 0));
    // The engine takes any number; one that locates no topic names none.
    return found && TopicStoredSize(found) ? found : 0;
  }
  if (!CommandLineToOem(name, &sought, GetDatabaseCodePage(first))) sought = name;
  sought.append(2, '\0');
  return FindContext(sought.c_str(), MakeContextNumber(DatabaseHandleOf(first), 0));
}

bool HasWildcards(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

// Every topic the pattern matches, walked as the duplicate search walks a database: from
// the file's first topic on, each next lookup from the topic after the last match, until
// a lookup finds nothing new.
std::vector<ContextNumber> FindEveryMatch(const std::string& pattern, ContextNumber first) {
  std::string sought;
  if (!CommandLineToOem(pattern.c_str(), &sought, GetDatabaseCodePage(first))) sought = pattern;
  std::vector<ContextNumber> matches;
  ContextNumber match = FindContextWith(sought.c_str(), first, CMPTOPIC);
  while (match != 0 && std::find(matches.begin(), matches.end(), match) == matches.end()) {
    matches.push_back(match);
    ContextNumber next = FindContextWith(sought.c_str(), NextTopic(match), CMPTOPIC);
    if (next == match) break;
    match = next;
  }
  return matches;
}

// Rows of the terminal on standard output, 0 when it is not one or does not say.
int TerminalRows() {
  winsize size{};
  if (!isatty(STDOUT_FILENO) || ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_row;
}

// The pager, as Debian chooses one: $PAGER, else `pager` (the system's alternative)
// when it is installed, else less -R when that is; "" when there is none.
std::string ChoosePager() {
  const char* configured = std::getenv("PAGER");
  if (configured && *configured) return configured;
  if (process::InPath("pager")) return "pager";
  if (process::InPath("less")) return "less -R";
  return {};
}

// Shows the text through the pager, as git and man do. False when no pager could show
// it; the caller then writes it itself.
bool ShowThroughPager(const std::string& text) {
  std::string command = ChoosePager();
  if (command.empty() || command == "cat") return false;
  std::vector<std::string> environment;
  // Colours kept, and a text that fits the screen shown without waiting for q.
  if (!std::getenv("LESS")) environment.push_back("LESS=FRX");
  process::Pager pager;
  if (!pager.Start(command, environment)) return false;
  // A pager that quits early closes the pipe: the rest of the text is simply not wanted.
  pager.Write(text);
  return pager.Finish() != 127;
}

void ShowText(const std::string& text, Style style, bool paged) {
  int rows = paged ? TerminalRows() : 0;
  bool tall = rows > 0 && std::count(text.begin(), text.end(), '\n') >= rows;
  if (tall && (style == Style::kColour || style == Style::kPlain) && ShowThroughPager(text)) return;
  WriteOut(text);
}

struct Shown {
  std::string file;
  ContextNumber first;  // of the file
  ContextNumber cn;
};

std::string ShowAll(std::vector<Shown>& shown, Style style, bool list, bool records) {
  std::string out;
  if (records) {
    AppendFormat(&out);
    out += ", \"topics\": [";
  }
  for (std::size_t i = 0; i < shown.size(); ++i) {
    std::vector<BYTE> decoded = ReadDecodedTopic(shown[i].cn);
    CodePage page = GetDatabaseCodePage(shown[i].cn);
    if (records) {
      TopicPlace place;
      place.file = shown[i].file;
      place.cn = shown[i].cn;
      std::vector<DatabaseRecord> chain = DatabaseChain(shown[i].first);
      LocateTopic(chain, shown[i].cn, &place.database, &place.index);
      if (place.database > 0) {
        std::vector<std::vector<std::string>> names = NamesByTopic(chain[place.database - 1]);
        if (place.index < names.size()) place.names = names[place.index];
      }
      out += i ? ",\n  {" : "\n  {";
      AppendTopicFields(&out, place, TitleOf(decoded));
      if (!list) {
        out += ", ";
        AppendJsonLines(&out, decoded, "\n    ", page);
      }
      out += '}';
    } else if (list) {
      AppendDisplayText(&out, ListedName(shown[i].cn), page);
      std::string title = TitleOf(decoded);
      if (!title.empty()) {
        out += '\t';
        AppendDisplayText(&out, title, page);
      }
      out += '\n';
    } else if (style == Style::kJson) {
      AppendJsonTopic(&out, TopicName(shown[i].cn), decoded, page);
      out += '\n';
    } else {
      if (shown.size() > 1) {
        if (i) out += '\n';
        out += "== ";
        AppendDisplayText(&out, ListedName(shown[i].cn), page);
        out += '\n';
      }
      out += ShowLines(decoded, style, page);
    }
  }
  if (records) out += "]}\n";
  return out;
}

int RunShow(std::vector<std::string> arguments, Style style, bool list, bool paged) {
  std::string name;
  bool named = arguments.size() > 1;
  if (named) {
    name = arguments.back();
    arguments.pop_back();
  }
  bool pattern = HasWildcards(name);
  // Topics stay open until they are shown, so every file stays open; files of one name
  // in two folders are the engine's one file then.
  std::vector<Shown> shown;
  std::vector<ContextNumber> opened;
  bool allOpened = true;
  for (const std::string& path : arguments) {
    ContextNumber first = OpenOrReport(path);
    if (!first) {
      allOpened = false;
      continue;
    }
    opened.push_back(first);
    if (pattern) {
      for (ContextNumber match : FindEveryMatch(name, first)) shown.push_back({path, first, match});
    } else if (name.empty()) {
      shown.push_back({path, first, first});
    } else if (ContextNumber found = FindByName(name.c_str(), first); found && (shown.empty())) {
      shown.push_back({path, first, found});
    }
  }
  int status = allOpened ? kExitSuccess : kExitCannotOpen;
  if (shown.empty() && !opened.empty()) {
    Report("Context Topic not Found: " + name);
    status = allOpened ? kExitNotFound : kExitCannotOpen;
  }
  // A script that asked for JSON is given a document even when nothing was found.
  if (!shown.empty() || style == Style::kJson) {
    bool records = style == Style::kJson && (pattern || list || shown.empty());
    std::string out = ShowAll(shown, style, list, records);
    if (style == Style::kJson || list)
      WriteOut(out);
    else
      ShowText(out, style, paged);
  }
  CloseDatabase(0);
  return status;
}

}  // namespace

void AddShow(CLI::App* app, int* status) {
  CLI::App* command = AddCommand(app, "show", kUsage);
  auto arguments = std::make_shared<std::vector<std::string>>();
  auto plain = std::make_shared<bool>(false);
  auto raw = std::make_shared<bool>(false);
  auto json = std::make_shared<bool>(false);
  auto list = std::make_shared<bool>(false);
  auto noPager = std::make_shared<bool>(false);
  CLI::Option* plainOption = command->add_flag("--plain", *plain);
  CLI::Option* rawOption = command->add_flag("--raw", *raw)->excludes(plainOption);
  command->add_flag("--json", *json)->excludes(plainOption)->excludes(rawOption);
  command->add_flag("--list", *list)->excludes(rawOption);
  command->add_flag("--no-pager", *noPager);
  command->add_option("FILE", *arguments, "FILE... [NAME]")->required();
  command->callback([=] {
    const char* noColour = std::getenv("NO_COLOR");
    bool colour = isatty(STDOUT_FILENO) && !(noColour && noColour[0]);
    Style style = *json    ? Style::kJson
                  : *raw   ? Style::kRaw
                  : *plain ? Style::kPlain
                  : colour ? Style::kColour
                           : Style::kPlain;
    *status = RunShow(*arguments, style, *list, !*noPager);
  });
}
