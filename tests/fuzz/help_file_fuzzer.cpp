// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes to the engine as a help file: opening, every lookup and walk,
// and a full read of every topic with its lines, runs and hotspots, which a TopicWalk
// over the database must give byte for byte.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace {

// In the folder that TMPDIR names (the run's own work folder), removed with it.
std::string ScratchFile() {
  static std::string path = (std::filesystem::temp_directory_path() /
                             ("tarnview-fuzz-" + std::to_string(getpid()) + ".hlp"))
                                .string();
  return path;
}

void ReadEveryLine(ContextNumber cn) {
  WORD storedSize = TopicStoredSize(cn);
  if (storedSize == 0) return;
  std::vector<BYTE> stored(storedSize, 0);
  WORD size = ReadTopic(cn, stored.data(), storedSize);
  if (size == 0) return;
  std::vector<BYTE> bytes(size, 0);
  TopicBuffer topic{bytes.data(), size};
  DecodeTopic(stored.data(), storedSize, &topic, cn);
  for (BYTE mode : {0, 1}) {
    SetControlLineMode(&topic, mode);
    WORD lines = TopicLineCount(&topic);
    char text[256];
    LineAttribute runs[40];
    for (WORD line = 1; line <= lines + 1; ++line) {
      GetLineText(line, sizeof text, text, &topic);
      GetLineAttributes(line, sizeof runs, runs, &topic);
      LineRecordView view;
      GetLineRecord(line, &topic, &view);
    }
    HotspotPosition position{1, 0, 0, nullptr};
    for (int steps = 0; steps < 64 && FindHotspot(0, &topic, &position); ++steps) {
      FindContext(reinterpret_cast<const char*>(position.crossReference), cn);
      position.firstColumn = static_cast<WORD>(position.lastColumn + 1);
    }
    HotspotPosition back{lines, 127, 0, nullptr};
    FindHotspot(-1, &topic, &back);
    FindHotspot(-'A', &topic, &back);
    HotspotPosition hit{1, 3, 0, nullptr};
    HotspotAt(&topic, &hit);
  }
}

// A topic as the three single-topic steps give it; empty when it cannot be read.
std::vector<BYTE> ReadAlone(ContextNumber cn) {
  WORD storedSize = TopicStoredSize(cn);
  if (storedSize == 0) return {};
  std::vector<BYTE> stored(storedSize, 0);
  WORD size = ReadTopic(cn, stored.data(), storedSize);
  if (size == 0) return {};
  std::vector<BYTE> bytes(size, 0);
  TopicBuffer topic{bytes.data(), size};
  DecodeTopic(stored.data(), storedSize, &topic, cn);
  return bytes;
}

// A walk over the database must give every topic exactly as the single reads do.
void CompareWalk(TopicWalk& walk, ContextNumber cn) {
  TopicBuffer walked = walk.Decode(cn);
  std::vector<BYTE> alone = ReadAlone(cn);
  if (std::vector<BYTE>(walked.bytes, walked.bytes + walked.size) != alone) std::abort();
}

void ExerciseDatabase(ContextNumber first) {
  BYTE info[kDatabaseInfoSize];
  if (GetDatabaseInfo(first, info, sizeof info) != 0) return;
  DatabaseRecord record;
  UnpackDatabaseRecord(info, &record);
  WORD database = DatabaseHandleOf(first);
  char name[512];
  unsigned topics = std::min<unsigned>(HeaderWord(record, kHeaderTopicCount), 64);
  TopicWalk walk(first);
  for (unsigned t = 0; t < topics; ++t) {
    ContextNumber cn = MakeContextNumber(database, static_cast<WORD>(0x8000 | t));
    ContextNameOf(name, sizeof name, cn);
    ReadEveryLine(cn);
    CompareWalk(walk, cn);
  }
  ContextNumber cn = first;
  for (int steps = 0; cn && steps < 64; ++steps) {
    ContextNameOf(name, sizeof name, cn);
    CompareWalk(walk, cn);
    if (record.kind != kKindCompressed) ReadEveryLine(cn);
    FindContext(name, MakeContextNumber(database, 0));
    PreviousTopic(cn);
    cn = NextTopic(cn);
  }
  const char empty[3] = {0, 0x01, static_cast<char>(0x80)};
  for (const char* sought : {"a", "intro", "h.contents", "x!y", "!a", empty})
    FindContext(sought, MakeContextNumber(database, 0));
  for (int kind = 0; kind < 8; ++kind) LoadTable(database, kind);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(ScratchFile().c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  ContextNumber first = OpenDatabase(ScratchFile().c_str());
  for (int chain = 0; !IsOpenError(first) && chain < 100; ++chain) {
    ExerciseDatabase(first);
    BYTE info[kDatabaseInfoSize];
    if (GetDatabaseInfo(first, info, sizeof info) != 0) break;
    DatabaseRecord record;
    UnpackDatabaseRecord(info, &record);
    first = record.nextDatabase;
  }
  CloseDatabase(0);
  return 0;
}
