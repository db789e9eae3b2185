// tarnhelp: inspect, search, check and write help files from the command line.
#include <cstdio>
#include <exception>
#include <map>
#include <string>

#include "commands.h"

namespace {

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
};

std::map<const CLI::App*, const char*>& HelpTexts() {
  static std::map<const CLI::App*, const char*> texts;
  return texts;
}

void PrintUsage(std::FILE* out) {
  std::fputs("usage: tarnhelp COMMAND [OPTIONS] [ARGS]\n\ncommands:\n", out);
  for (const Command& command : kCommands) std::fprintf(out, "  %s\n", command.summary);
  std::fputs(
      "\n'-' as a FILE or SOURCE is standard input, and '-o -' standard output.\n"
      "'tarnhelp COMMAND --help' describes one command.\n",
      out);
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
      std::fputs(HelpTexts()[command], stdout);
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
  app.add_flag("--version", version);
  int status = 0;
  for (const Command& command : kCommands) command.add(&app, &status);
  if (argc < 2) {
    PrintUsage(stderr);
    return 2;
  }
  if (argc == 2 && std::string(argv[1]) == "--version") {
    std::puts("tarnhelp " TARN_VERSION);
    return 0;
  }
  std::string first = argv[1];
  bool known = first[0] == '-';
  for (const Command& command : kCommands) known = known || first == command.name;
  if (!known) {
    std::fprintf(stderr, "tarnhelp: unknown command '%s'\n", first.c_str());
    PrintUsage(stderr);
    return 2;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return ReportParseError(app, error);
  }
  return status;
}

}  // namespace

CLI::App* AddCommand(CLI::App* app, const char* name, const char* help) {
  CLI::App* command = app->add_subcommand(name);
  command->set_help_flag("-h,--help");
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
    return Run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tarnhelp: unexpected failure: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "tarnhelp: unexpected failure\n");
  }
  return 2;
}
