// SPDX-License-Identifier: MIT
// tarn_decode_all FILE...: reads and decodes every topic of every database of the files
// through a TopicWalk, the engine calls of `tarnhelp search` without the search, so that
// bench/compare can tell how much of a search's time is decoding. Prints the decoded bytes.
#include <cstdio>
#include <vector>

#include "engine/engine.h"
#include "topic_walk.h"

int main(int argc, char** argv) {
  unsigned long long total = 0;
  for (int i = 1; i < argc; ++i) {
    ContextNumber first = OpenDatabase(argv[i]);
    if (IsOpenError(first)) {
      std::fprintf(stderr, "tarn_decode_all: cannot open %s\n", argv[i]);
      return 2;
    }
    TopicWalk walk(first);
    ForEachTopic(first, [&](ContextNumber cn) { total += walk.Decode(cn).size; });
    CloseDatabase(first);
  }
  std::printf("%llu\n", total);
  return 0;
}
