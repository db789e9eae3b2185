// tarnhelp: inspect, search and write help files from the command line.
#include <cstdio>
#include <cstring>

#include "commands.h"

namespace {

struct Command {
  const char* name;
  int (*run)(int argc, char** argv);
  const char* summary;
};

constexpr Command kCommands[] = {
    {"info", RunInfo, "info FILE            the databases of a file"},
    {"list", RunList, "list FILE            every topic with its name and title"},
    {"show", RunShow, "show FILE [NAME]     one topic"},
    {"dump", RunDump, "dump FILE            every topic of every database (--json)"},
    {"search", RunSearch, "search TEXT FILE...  topics whose text contains TEXT"},
    {"index", RunIndex, "index FILE...        write the word indexes that searches use"},
    {"build", RunBuild, "build SOURCE... -o F  compile help sources into the help file F"},
    {"decompile", RunDecompile, "decompile FILE       the source of every database of a help file"},
    {"export", RunExport, "export --html DIR FILE...  a web site (or --markdown, --text)"},
    {"import", RunImport, "import --from KIND FILE...  help source from Markdown, man pages, text"},
};

void PrintUsage(std::FILE* out) {
  std::fputs("usage: tarnhelp COMMAND [ARGS]\n\ncommands:\n", out);
  for (const Command& command : kCommands) std::fprintf(out, "  %s\n", command.summary);
  std::fputs("\n'tarnhelp COMMAND --help' describes one command.\n", out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    PrintUsage(stderr);
    return 2;
  }
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    PrintUsage(stdout);
    return 0;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::puts("tarnhelp " TARN_VERSION);
    return 0;
  }
  for (const Command& command : kCommands) {
    if (std::strcmp(argv[1], command.name) == 0) return command.run(argc - 2, argv + 2);
  }
  std::fprintf(stderr, "tarnhelp: unknown command '%s'\n", argv[1]);
  PrintUsage(stderr);
  return 2;
}
