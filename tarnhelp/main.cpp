// SPDX-License-Identifier: MIT
// tarnhelp: inspect, search, check and write help files from the command line.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "commands.h"
#include "engine/engine.h"
#include "files.h"
#include "help_file.h"

namespace {

// --codepage auto: each file's page is guessed from its text as it opens.
bool guessCodePage = false;

struct Command {
  const char* name;
  void (*add)(CLI::App* app, int* status);
  const char* summary;
};

// One line here and an Add function make a new command.
constexpr Command kCommands[] = {
    {"info", AddInfo, "info FILE...          the databases of each file"},
    {"list", AddList, "list FILE...          every topic with its name and title"},
    {"show", AddShow, "show FILE... [NAME]   the topics that NAME (wildcards allowed) names"},
    {"dump", AddDump, "dump FILE...          every topic of every database"},
    {"search", AddSearch, "search TEXT FILE...   topics whose text contains TEXT"},
    {"index", AddIndex, "index FILE...         write the word indexes that searches use"},
    {"check", AddCheck, "check FILE...         broken links, unreachable topics, duplicate names"},
    {"build", AddBuild, "build SOURCE... -o F  compile help sources into the help file F"},
    {"decompile", AddDecompile,
     "decompile FILE        the source of every database of a help file"},
    {"export", AddExport, "export --html DIR FILE...  a web site (or --markdown, --text)"},
    {"import", AddImport, "import --from KIND FILE...  help source from Markdown, man pages, text"},
    {"help", AddHelp, "help [COMMAND]        how to use tarnhelp, or one command"},
};

std::map<const CLI::App*, const char*>& HelpTexts() {
  static std::map<const CLI::App*, const char*> texts;
  return texts;
}

std::string Usage() {
  std::string text = "usage: tarnhelp COMMAND [OPTIONS] [ARGS]\n\ncommands:\n";
  for (const Command& command : kCommands) text += std::string("  ") + command.summary + "\n";
  text +=
      "\n'tarnhelp --codepage N COMMAND' reads and writes help files in code page N\n"
      "(437 by default; " +
      CodePageList() +
      "); '--codepage auto' guesses each file's page from its text.\n"
      "'-' as a FILE or SOURCE is standard input, and '-o -' standard output; '--'\n"
      "ends the options. 'tarnhelp help COMMAND' describes one command;\n"
      "'tarnhelp --version' (-V) prints the version.\n";
  return text;
}

void PrintUsage(std::FILE* out) {
  if (out == stdout)
    WriteOut(Usage());
  else
    std::fputs(Usage().c_str(), out);
}

constexpr const char* kHelpHelp =
    "usage: tarnhelp help [COMMAND]\n"
    "\n"
    "Describes COMMAND as 'tarnhelp COMMAND --help' does, or without one lists the\n"
    "commands.\n";

bool IsOption(const std::string& argument) { return argument.size() > 1 && argument[0] == '-'; }

// CLI11 ends a command's arguments at "--" once its positional arguments have what they
// need, and the words after it are then taken for options of no command. So the
// positional words before "--" are moved after it: "show F -- -x" becomes
// "show -- F -x", and every word after "--" is a positional argument wherever it stood.
std::vector<std::string> PositionalsAfterMark(const CLI::App& app, std::vector<std::string> args) {
  if (args.size() < 2) return args;
  auto mark = std::find(args.begin() + 1, args.end(), "--");
  if (mark == args.end()) return args;
  const CLI::App* command = nullptr;
  for (const CLI::App* sub : app.get_subcommands({}))
    if (sub->get_name() == args[1]) command = sub;
  if (!command) return args;
  std::vector<std::string> options{args[0], args[1]}, positionals;
  for (auto at = args.begin() + 2; at != mark; ++at) {
    if (!IsOption(*at)) {
      positionals.push_back(*at);
      continue;
    }
    options.push_back(*at);
    // An option given its value in the next word keeps it beside it.
    std::string name = at->substr(0, at->find('='));
    const CLI::Option* option = command->get_option_no_throw(name);
    bool takesValue = option && option->get_items_expected_min() > 0 && name == *at &&
                      (at->compare(0, 2, "--") == 0 || at->size() == 2);
    if (takesValue && at + 1 != mark) options.push_back(*++at);
  }
  options.push_back("--");
  options.insert(options.end(), positionals.begin(), positionals.end());
  options.insert(options.end(), mark + 1, args.end());
  return options;
}

// The extra argument CLI11 names in "The following arguments were not expected: X".
std::string UnexpectedArgument(const CLI::ParseError& error) {
  std::string text = error.what();
  std::size_t colon = text.rfind(": ");
  std::string argument = colon == std::string::npos ? text : text.substr(colon + 2);
  std::size_t blank = argument.find(' ');
  return blank == std::string::npos ? argument : argument.substr(0, blank);
}

int ReportParseError(const CLI::App& app, const CLI::ParseError& error) {
  std::vector<CLI::App*> chosen = app.get_subcommands();
  const CLI::App* command = chosen.empty() ? nullptr : chosen.back();
  if (dynamic_cast<const CLI::CallForHelp*>(&error) ||
      dynamic_cast<const CLI::CallForAllHelp*>(&error)) {
    if (command)
      WriteOut(HelpTexts()[command]);
    else
      PrintUsage(stdout);
    return 0;
  }
  std::string message = error.what();
  if (dynamic_cast<const CLI::ExtrasError*>(&error)) {
    std::string argument = UnexpectedArgument(error);
    message = (!command                                    ? "unknown command '" + argument + "'"
               : argument.size() > 1 && argument[0] == '-' ? "unknown option " + argument
                                                           : "unexpected argument " + argument);
  } else if (dynamic_cast<const CLI::RequiredError*>(&error)) {
    // CLI11 says "FILE is required".
    std::size_t is = message.find(" is required");
    message = !command                  ? "no command given"
              : is != std::string::npos ? "missing " + message.substr(0, is)
                                        : message;
  } else if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) &&
             message.find(" required ") != std::string::npos) {
    // CLI11 says "-o: 1 required TEXT missing".
    message = "missing value of " + message.substr(0, message.find(':'));
  }
  std::fprintf(stderr, "tarnhelp: %s\n", message.c_str());
  if (!command) {
    PrintUsage(stderr);
    return 2;
  }
  std::string help = HelpTexts()[command];
  std::fprintf(stderr, "%s\nTry 'tarnhelp %s --help' for more.\n",
               help.substr(0, help.find('\n')).c_str(), command->get_name().c_str());
  return 2;
}

int Run(int argc, char** argv) {
  CLI::App app("tarnhelp", "tarnhelp");
  app.set_help_flag("-h,--help");
  app.require_subcommand(1);
  bool version = false;
  app.add_flag("-V,--version", version);
  AddCodePageOption(&app);
  SetCodePageRule([](const std::string&) -> std::optional<CodePage> {
    if (guessCodePage) return std::nullopt;
    return ChosenCodePage();
  });
  int status = 0;
  for (const Command& command : kCommands) command.add(&app, &status);
  if (argc < 2) {
    PrintUsage(stderr);
    return 2;
  }
  std::string first = argv[1];
  if (first == "-V" || first == "--version") {
    WriteOut("tarnhelp " TARN_VERSION "\n");
    return 0;
  }
  bool known = first[0] == '-';
  for (const Command& command : kCommands) known = known || first == command.name;
  if (!known) {
    Report("unknown command '" + first + "'");
    PrintUsage(stderr);
    return 2;
  }
  try {
    // CLI11 takes the words last to first.
    std::vector<std::string> args = PositionalsAfterMark(app, {argv, argv + argc});
    std::vector<std::string> reversed(args.rbegin(), args.rend() - 1);
    app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    return ReportParseError(app, error);
  }
  return status;
}

}  // namespace

void AddHelp(CLI::App* app, int* status) {
  CLI::App* command = AddCommand(app, "help", kHelpHelp);
  auto name = std::make_shared<std::string>();
  command->add_option("COMMAND", *name);
  command->callback([=] {
    if (name->empty()) {
      PrintUsage(stdout);
      *status = 0;
      return;
    }
    for (const CLI::App* sub : app->get_subcommands({}))
      if (sub->get_name() == *name) {
        WriteOut(HelpTexts()[sub]);
        *status = 0;
        return;
      }
    Report("unknown command '" + *name + "'");
    PrintUsage(stderr);
    *status = 2;
  });
}

void AddCodePageOption(CLI::App* app) {
  app->add_option_function<std::string>(
         "--codepage",
         [](const std::string& number) {
           CodePage page = CodePage::k437;
           guessCodePage = number == "auto";
           if (!guessCodePage && !ParseCodePage(number, &page))
             throw CLI::ValidationError(
                 "--codepage", "no code page " + number + " (" + CodePageList() + ", auto)");
           SetChosenCodePage(page);
         })
      ->trigger_on_parse();
}

CLI::App* AddCommand(CLI::App* app, const char* name, const char* help) {
  CLI::App* command = app->add_subcommand(name);
  command->set_help_flag("-h,--help");
  AddCodePageOption(command);
  HelpTexts()[command] = help;
  return command;
}

std::shared_ptr<FileArguments> AddFileArguments(CLI::App* command, bool lines) {
  auto arguments = std::make_shared<FileArguments>();
  CLI::Option* json = command->add_flag("--json", arguments->json);
  if (lines) command->add_flag("--jsonl", arguments->jsonl)->excludes(json);
  command->add_option("FILE", arguments->files)->required();
  return arguments;
}

int main(int argc, char** argv) {
  try {
    return FinishOutput(Run(argc, argv));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tarnhelp: unexpected failure: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "tarnhelp: unexpected failure\n");
  }
  return 2;
}
