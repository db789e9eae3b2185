// SPDX-License-Identifier: MIT
// tarnhelp decompile: the source of every database of a help file.
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "compiler/compiler.h"
#include "help_file.h"

namespace {

constexpr const char* kDecompileUsage =
    "usage: tarnhelp decompile FILE [-o SOURCE] [--codepage N]\n"
    "\n"
    "Writes the source of every database of FILE (its appended databases included) to\n"
    "standard output or to SOURCE. 'tarnhelp build' of that source gives a file with\n"
    "the same databases, contexts, topics, lines, colours and hotspots. Only compressed\n"
    "help databases are decompiled; any other file gives exit status 2. '-' as FILE is\n"
    "standard input. --codepage N reads the text in code page N (437 by default) and\n"
    "writes a \".codepage N\" line that build keeps.\n";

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
  // The file holds no mark of its page: its bytes are read in the one given.
  source.codePage = ChosenCodePage();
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
