// SPDX-License-Identifier: MIT
// Arbitrary bytes through each importer: the first byte picks the importer (its two low
// bits, with the high bit for Info rather than ASCII topics) and the heading level of a
// Markdown import, the rest is the document, uncompressed first when it looks
// compressed. Whatever it is, the source written
// must parse and build, and name no topic it does not hold.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "convert/compressed.h"
#include "convert/import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  int choice = data[0];
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string reason;
  if (!convert::Uncompress(&text, 1 << 20, &reason) && reason.empty()) std::abort();
  convert::Book book;
  int importer = choice % 4 == 3 && (choice & 0x80) ? 4 : choice % 4;
  switch (importer) {
    case 0:
      convert::ImportMarkdown({{"doc/fuzz.md", text}, {"other.md", "## Other\n[back](fuzz.md)\n"}},
                              1 + (choice / 4) % 6, &book);
      break;
    case 1:
      convert::ImportRenderedManPage("fuzz(1)", text, {"fuzz(1)", "other(1)"}, &book);
      break;
    case 2:
      convert::ImportText("fuzz.txt", text, &book);
      break;
    case 4:
      convert::InfoParts(text);
      convert::ImportInfo(
          {{"fuzz", text}, {"other", "\x1f\nFile: other,  Node: Top\n\n*note x: (fuzz)Top."}},
          &book);
      break;
    default:
      convert::ImportAsciiTopics("fuzz.txt", text, &book);
      break;
  }
  if (book.title.empty()) book.title = book.name;
  if ((book.topics.size() > 1 || importer == 0) && importer != 4) convert::AddContentsTopic(&book);
  convert::ImportReport report;
  std::string source = convert::WriteSource(book, &report);

  compiler::HelpSource parsed;
  compiler::SourceError error;
  if (!compiler::ParseSource("fuzz.src", source, &parsed, &error)) {
    std::fprintf(stderr, "%s\n", error.Describe().c_str());
    std::abort();
  }
  if (!compiler::FindProblems(parsed, {}, false).empty()) std::abort();
  compiler::BuildOptions options;
  options.coding = compiler::Coding::kFast;
  std::vector<std::uint8_t> built;
  compiler::BuildReport built_report;
  std::string failure;
  if (!compiler::BuildHelpFile(parsed, options, &built, &built_report, &failure)) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
