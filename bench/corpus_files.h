// SPDX-License-Identifier: MIT
// Where the benchmarks find the corpus that tarn_corpus wrote: $TARN_CORPUS, by default
// the folder bench/run makes.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

inline std::string CorpusDirectory() {
  const char* dir = std::getenv("TARN_CORPUS");
  return dir && *dir ? dir : "build-bench/corpus";
}

inline std::string CorpusDatabase(int index) {
  char name[32];
  std::snprintf(name, sizeof name, "/db%03d.hlp", index);
  return CorpusDirectory() + name;
}

inline std::vector<std::string> CorpusDatabases(int count) {
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) paths.push_back(CorpusDatabase(i));
  return paths;
}
