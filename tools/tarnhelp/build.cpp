// tarnhelp build and decompile: source text to a help file and back.
#include <cerrno>
#include <chrono>
#include <cstdlib>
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

constexpr const char* kBuildUsage =
    "usage: tarnhelp build [--fast] [--jobs N] [--no-keywords] [--no-huffman] [--quiet]\n"
    "                      SOURCE... -o FILE\n"
    "\n"
    "Compiles the help sources (UTF-8 text, see docs/source-format.md) into one help\n"
    "file: each database of the sources in order, appended one after another. Prints\n"
    "the decoded and stored sizes and the time taken. On an error it names the file,\n"
    "line and column, writes no FILE and exits with 1; a file that cannot be read or\n"
    "written gives 2.\n"
    "\n"
    "  --fast          one quick pass instead of the search for the smallest file\n"
    "  --jobs N        code N databases at once (the file is the same for every N)\n"
    "  --no-keywords   no keyword substitution\n"
    "  --no-huffman    no Huffman stage (topic text stored as expansion codes)\n"
    "  --quiet         print nothing on success\n";

bool ReadWholeFile(const char* path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Writes beside the target and renames, so that FILE is either the whole new file or
// what it was before.
bool WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::string temporary = path + ".partial";
  std::FILE* out = std::fopen(temporary.c_str(), "wb");
  if (!out) return false;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  written = std::fclose(out) == 0 && written;
  if (written && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
  std::remove(temporary.c_str());
  return false;
}

std::string Grouped(std::size_t value) {
  std::string digits = std::to_string(value);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
  return digits;
}

}  // namespace

int RunBuild(int argc, char** argv) {
  if (AsksForHelp(argc, argv)) {
    std::fputs(kBuildUsage, stdout);
    return kExitSuccess;
  }
  compiler::BuildOptions options;
  bool quiet = false;
  const char* output = nullptr;
  std::vector<const char*> sources;
  bool more = true;
  for (int i = 0; i < argc; ++i) {
    if (more && std::strcmp(argv[i], "--") == 0) {
      more = false;
    } else if (more && std::strcmp(argv[i], "-o") == 0) {
      if (++i == argc) return UsageError(kBuildUsage, "missing FILE after", "-o");
      output = argv[i];
    } else if (more && std::strcmp(argv[i], "--fast") == 0) {
      options.coding = compiler::Coding::kFast;
    } else if (more && std::strcmp(argv[i], "--jobs") == 0) {
      char* end = nullptr;
      long jobs = ++i < argc ? std::strtol(argv[i], &end, 10) : 0;
      if (i == argc || *end != '\0' || jobs < 1 || jobs > 256)
        return UsageError(kBuildUsage, "--jobs needs a number from 1 to 256, not", i < argc ? argv[i] : "nothing");
      options.jobs = static_cast<unsigned>(jobs);
    } else if (more && std::strcmp(argv[i], "--no-keywords") == 0) {
      options.keywords = false;
    } else if (more && std::strcmp(argv[i], "--no-huffman") == 0) {
      options.huffman = false;
    } else if (more && std::strcmp(argv[i], "--quiet") == 0) {
      quiet = true;
    } else if (more && argv[i][0] == '-' && argv[i][1] != '\0') {
      return UsageError(kBuildUsage, "unknown option", argv[i]);
    } else {
      sources.push_back(argv[i]);
    }
  }
  if (sources.empty()) return UsageError(kBuildUsage, "missing SOURCE", nullptr);
  if (!output) return UsageError(kBuildUsage, "missing", "-o FILE");

  compiler::HelpSource source;
  for (const char* path : sources) {
    std::string text;
    if (!ReadWholeFile(path, &text)) {
      std::fprintf(stderr, "tarnhelp: cannot read %s: %s\n", path, std::strerror(errno));
      return kExitCannotOpen;
    }
    compiler::SourceError error;
    if (!compiler::ParseSource(path, text, &source, &error)) {
      std::fprintf(stderr, "%s\n", error.Describe().c_str());
      return kExitNotFound;
    }
  }
  auto started = std::chrono::steady_clock::now();
  std::vector<std::uint8_t> file;
  compiler::BuildReport report;
  std::string error;
  if (!compiler::BuildHelpFile(source, options, &file, &report, &error)) {
    std::fprintf(stderr, "tarnhelp: %s\n", error.c_str());
    return kExitNotFound;
  }
  if (!WriteWholeFile(output, file)) {
    std::fprintf(stderr, "tarnhelp: cannot write %s: %s\n", output, std::strerror(errno));
    return kExitCannotOpen;
  }
  if (!quiet) {
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    double ratio = report.decodedBytes ? 100.0 * report.storedBytes / report.decodedBytes : 0.0;
    std::printf("%s: %zu database%s, %zu topic%s: %s bytes of text stored in %s bytes (%.1f %%) in %.2f s\n",
                output, report.databases, report.databases == 1 ? "" : "s", report.topics,
                report.topics == 1 ? "" : "s", Grouped(report.decodedBytes).c_str(),
                Grouped(report.storedBytes).c_str(), ratio, took.count());
  }
  return kExitSuccess;
}
