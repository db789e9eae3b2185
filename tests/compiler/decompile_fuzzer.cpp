// SPDX-License-Identifier: MIT
// Arbitrary bytes as a help file through the decompiler: whatever it reads must print as
// source that parses back to the same content, and build to a file that reads back the same.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "compiler/compiler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> file(data, data + size);
  compiler::HelpSource read;
  std::string error;
  if (!compiler::ReadHelpSource(file, &read, &error)) return 0;
  compiler::HelpSource parsed;
  compiler::SourceError sourceError;
  if (!compiler::ParseSource("fuzz.src", compiler::WriteSource(read), &parsed, &sourceError) ||
      !(parsed == read))
    std::abort();
  std::vector<std::uint8_t> built;
  compiler::BuildReport report;
  // The smallest coding takes seconds for large texts under the sanitizers: small texts
  // get it, large ones the fast pass, so that every input stays within the time limit.
  std::size_t text = 0;
  for (const compiler::DatabaseSource& database : parsed.databases)
    for (const compiler::TopicSource& topic : database.topics)
      for (const compiler::LineSource& line : topic.lines)
        text += line.text.size() + 4 + 2 * line.pairs.size();
  compiler::BuildOptions options;
  if (text > 8192) options.coding = compiler::Coding::kFast;
  if (!compiler::BuildHelpFile(parsed, options, &built, &report, &error)) return 0;  // past a bound
  compiler::HelpSource again;
  if (!compiler::ReadHelpSource(built, &again, &error) || !(again == parsed)) std::abort();
  return 0;
}
