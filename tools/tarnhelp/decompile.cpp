// tarnhelp decompile: the source of every database of a help file.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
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
    "help databases are decompiled; any other file gives exit status 2.\n";

}  // namespace

int RunDecompile(int argc, char** argv) {
  if (AsksForHelp(argc, argv)) {
    std::fputs(kDecompileUsage, stdout);
    return kExitSuccess;
  }
  const char* path = nullptr;
  const char* output = nullptr;
  bool more = true;
  for (int i = 0; i < argc; ++i) {
    if (more && std::strcmp(argv[i], "--") == 0) {
      more = false;
    } else if (more && std::strcmp(argv[i], "-o") == 0) {
      if (++i == argc) return UsageError(kDecompileUsage, "missing SOURCE after", "-o");
      output = argv[i];
    } else if (more && argv[i][0] == '-' && argv[i][1] != '\0') {
      return UsageError(kDecompileUsage, "unknown option", argv[i]);
    } else if (path) {
      return UsageError(kDecompileUsage, "unexpected argument", argv[i]);
    } else {
      path = argv[i];
    }
  }
  if (!path) return UsageError(kDecompileUsage, "missing FILE", nullptr);

  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "tarnhelp: cannot read %s: %s\n", path, std::strerror(errno));
    return kExitCannotOpen;
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  compiler::HelpSource source;
  std::string error;
  if (!compiler::ReadHelpFile(bytes, &source, &error)) {
    std::fprintf(stderr, "tarnhelp: cannot decompile %s: %s\n", path, error.c_str());
    return kExitCannotOpen;
  }
  std::string text = compiler::WriteSource(source);
  if (!output) {
    WriteOut(text);
    return kExitSuccess;
  }
  std::FILE* out = std::fopen(output, "wb");
  bool written = out && std::fwrite(text.data(), 1, text.size(), out) == text.size();
  if (out) written = std::fclose(out) == 0 && written;
  if (!written) {
    std::fprintf(stderr, "tarnhelp: cannot write %s: %s\n", output, std::strerror(errno));
    return kExitCannotOpen;
  }
  return kExitSuccess;
}
