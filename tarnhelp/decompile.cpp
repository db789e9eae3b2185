// tarnhelp decompile: the source of every database of a help file.
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "compiler/compiler.h"
#include "help_file.h"

namespace {

constexpr const char* kDecompileUsage =
    "usage: tarnhelp decompile FILE [-o SOURCE]\n"
    "\n"
    "Writes the source of every database of FILE (its appended databases included) to\n"
    "standard output or to SOURCE. 'tarnhelp build' of that source gives a file with\n"
    "the same databases, contexts, topics, lines, colours and hotspots. Only compressed\n"
    "help databases are decompiled; any other file gives exit status 2. '-' as FILE is\n"
    "standard input.\n";

int RunDecompile(const std::string& path, const std::string& output) {
  std::string bytes;
  if (!ReadInput(path, kMostHelpFileBytes, &bytes)) return kExitCannotOpen;
  compiler::HelpSource source;
  std::string error;
  if (!compiler::ReadHelpSource(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), &source,
                                &error)) {
    ReportFile(path == "-" ? "standard input" : path, "cannot be decompiled: " + error);
    return kExitCannotOpen;
  }
  std::string text = compiler::WriteSource(source);
  return WriteOutputFile(output, text) ? kExitSuccess : kExitCannotOpen;
}

}  // namespace

void AddDecompile(CLI::App* app, int* status) {
  CLI::App* command = AddCommand(app, "decompile", kDecompileUsage);
  auto path = std::make_shared<std::string>();
  auto output = std::make_shared<std::string>("-");
  command->add_option("-o", *output);
  command->add_option("FILE", *path)->required();
  command->callback([=] { *status = RunDecompile(*path, *output); });
}
