// tarn_decode_all FILE...: reads and decodes every topic of every database of the files,
// the engine calls of `tarnhelp search` without the search, so that bench/compare can
// tell how much of a search's time is decoding. Prints the decoded bytes.
#include <cstdio>
#include <vector>

#include "engine/engine.h"
#include "topic_walk.h"

int main(int argc, char** argv) {
  std::vector<BYTE> stored;
  std::vector<BYTE> decoded;
  unsigned long long total = 0;
  for (int i = 1; i < argc; ++i) {
    ContextNumber first = OpenDatabase(argv[i]);
    if (IsOpenError(first)) {
      std::fprintf(stderr, "tarn_decode_all: cannot open %s\n", argv[i]);
      return 2;
    }
    ForEachTopic(first, [&](ContextNumber cn) {
      stored.assign(TopicStoredSize(cn), 0);
      WORD size = ReadTopic(cn, stored.data(), static_cast<WORD>(stored.size()));
      if (size == 0) return;
      decoded.assign(size, 0);
      TopicBuffer topic{decoded.data(), size};
      DecodeTopic(stored.data(), static_cast<WORD>(stored.size()), &topic, cn);
      total += size;
    });
    CloseDatabase(first);
  }
  std::printf("%llu\n", total);
  return 0;
}
