// SPDX-License-Identifier: MIT
// tarn_doc_corpus: turns a folder of real documentation (UTF-8 text files: rendered man
// pages, licences) into help sources for the size measurements. Characters outside the
// OEM character set are given their nearest form (as `tarnhelp import` gives them), lines
// longer than a help line are wrapped, each document is cut into topics of 2.5 to 4 KB at
// blank lines, and topics are gathered into databases of about 200 KB of text, one
// database per source:
// OUT/doc000.src ... and the same line texts as plain files OUT/text/doc000.txt, for
// gzip and xz. The same folder gives the same files.
//
//   tarn_doc_corpus RAWDIR OUTDIR
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "convert/import.h"
#include "platform/kernel/oem.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kLongestLine = 254;
constexpr std::size_t kShortestTopic = 2500;
constexpr std::size_t kLongestTopic = 4000;
constexpr std::size_t kDatabaseText = 200 * 1024;

// One line of UTF-8 in the OEM character set.
std::string ToOem(const std::string& line) {
  std::string out;
  for (std::size_t at = 0; at < line.size();) {
    char32_t codePoint = 0;
    int taken = DecodeUtf8(line.data() + at, line.size() - at, &codePoint);
    if (taken == 0) {
      out += '?';
      ++at;
      continue;
    }
    at += static_cast<std::size_t>(taken);
    if (codePoint == '\t') {
      out += ' ';
      continue;
    }
    int oem = codePoint >= 0x20 ? UnicodeToOem(codePoint) : -1;
    if (oem > 0) {
      out += static_cast<char>(oem);
      continue;
    }
    std::string standIn = convert::Transliteration(codePoint);
    out += standIn.empty() ? "?" : standIn;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

struct Corpus {
  fs::path out;
  compiler::HelpSource source;
  std::string plain;
  std::size_t text = 0;
  int files = 0;

  bool Flush() {
    if (source.databases.empty()) return true;
    char name[32];
    std::snprintf(name, sizeof name, "doc%03d", files++);
    std::ofstream(out / (std::string(name) + ".src"), std::ios::binary)
        << compiler::WriteSource(source);
    std::ofstream(out / "text" / (std::string(name) + ".txt"), std::ios::binary) << plain;
    source = {};
    plain.clear();
    text = 0;
    return true;
  }

  void Add(const std::string& document, int part, const std::vector<std::string>& lines) {
    if (source.databases.empty()) {
      source.databases.emplace_back();
      source.databases[0].name = "doc" + std::to_string(files);
    }
    compiler::TopicSource topic;
    topic.contexts.push_back(document + "." + std::to_string(part));
    topic.lines.push_back({":n " + document + " (" + std::to_string(part) + ")", {}, {}});
    for (const std::string& line : lines) {
      topic.lines.push_back({line, {}, {}});
      plain += line + "\n";
      text += line.size() + 4;
    }
    source.databases[0].topics.push_back(std::move(topic));
    if (text >= kDatabaseText) Flush();
  }
};

void AddDocument(const fs::path& path, Corpus* corpus) {
  std::ifstream in(path, std::ios::binary);
  std::string document = path.filename().string();
  if (document.ends_with(".txt")) document.resize(document.size() - 4);
  std::vector<std::string> lines;
  std::size_t size = 0;
  int part = 1;
  std::string raw;
  auto endTopic = [&] {
    if (!lines.empty()) corpus->Add(document, part++, lines);
    lines.clear();
    size = 0;
  };
  while (std::getline(in, raw)) {
    std::string line = ToOem(raw);
    do {
      std::string piece = line.substr(0, kLongestLine);
      line.erase(0, piece.size());
      if (piece.empty() && size >= kShortestTopic) {
        endTopic();
        continue;
      }
      if (size + piece.size() > kLongestTopic) endTopic();
      if (piece.empty() && lines.empty()) continue;
      size += piece.size() + 4;
      lines.push_back(std::move(piece));
    } while (!line.empty());
  }
  endTopic();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: tarn_doc_corpus RAWDIR OUTDIR\n", stderr);
    return 2;
  }
  std::vector<fs::path> documents;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(argv[1], error))
    if (entry.is_regular_file()) documents.push_back(entry.path());
  if (error || documents.empty()) {
    std::fprintf(stderr, "tarn_doc_corpus: no documents in %s\n", argv[1]);
    return 1;
  }
  std::sort(documents.begin(), documents.end());
  Corpus corpus;
  corpus.out = argv[2];
  fs::create_directories(corpus.out / "text");
  for (const fs::path& path : documents) AddDocument(path, &corpus);
  corpus.Flush();
  std::printf("%d help sources from %zu documents in %s\n", corpus.files, documents.size(),
              argv[2]);
  return 0;
}
