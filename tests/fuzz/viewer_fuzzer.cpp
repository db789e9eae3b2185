// SPDX-License-Identifier: MIT
// Runs the whole viewer on the headless backend over arbitrary bytes as its one help file:
// scrolling, following hotspots, the navigation keys, a global and a topic search, and
// printing to a file, then quitting. Any box or dialog in the way is answered.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/engine.h"
#include "platform/headless/headless.h"
#include "platform/kernel/kernel_testing.h"
#include "platform/start/program.h"
#include "resources/resources.h"
#include "viewer/window.h"

namespace fs = std::filesystem;

namespace {

struct Scratch {
  fs::path root, help, profiles, printed, cache;
};

const Scratch& Folders() {
  static const Scratch scratch = [] {
    Scratch s;
    s.root = fs::temp_directory_path() / ("tarnview-viewer-fuzz-" + std::to_string(getpid()));
    s.help = s.root / "help";
    s.profiles = s.root / "config";
    s.printed = s.root / "printed.txt";
    // The global search's word indexes, in the fuzzer's working folder of the build tree.
    s.cache = fs::current_path() / ("index-cache-" + std::to_string(getpid()));
    return s;
  }();
  return scratch;
}

void RemoveScratch() {
  std::error_code ignored;
  fs::remove_all(Folders().root, ignored);
  fs::remove_all(Folders().cache, ignored);
}

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The Text Printer on FILE: writes the topic to `printed`, which is cheap and needs no
// spooler.
void PrepareScratch() {
  const Scratch& s = Folders();
  RemoveScratch();
  fs::create_directories(s.help);
  fs::create_directories(s.profiles);
  WriteFile(s.profiles / "WIN.INI",
            "[windows]\ndevice=Text Printer,TEXT,FILE:\n[devices]\nText Printer=TEXT,FILE:\n");
  WriteFile(s.profiles / "PRINTERS.INI", "[Text Printer]\nOutput=" + s.printed.string() + "\n");
  setenv("HELPFILES", s.help.c_str(), 1);
  setenv("XDG_CACHE_HOME", s.cache.c_str(), 1);
  std::atexit(RemoveScratch);
}

// Answers what stands in the program's way: a message box by Enter, a dialog by
// `dialogKey`. Bounded, so that a box raised again and again cannot hold the run.
void Settle(headless::Harness& harness, int dialogKey = VK_ESCAPE, int steps = 16) {
  for (int step = 0; step < steps && !harness.Finished(); ++step) {
    if (harness.OpenMessageBox())
      harness.AnswerMessageBox();
    else if (harness.OpenDialog())
      harness.Key(dialogKey);
    else
      return;
  }
}

void Press(headless::Harness& harness, int virtualKey, int modifiers = 0) {
  if (harness.Finished()) return;
  harness.Key(virtualKey, modifiers);
  Settle(harness);
}

void TypeKey(headless::Harness& harness, const char* text) {
  if (harness.Finished()) return;
  harness.Type(text);
  Settle(harness);
}

// The topics the file's databases claim. The harness composes the screen each time the
// global search looks at the queue, so a search through thousands of topics takes
// seconds here; such a search is stopped from its status dialog instead.
unsigned TopicsClaimed(const fs::path& file) {
  unsigned topics = 0;
  ContextNumber first = OpenDatabase(file.c_str());
  for (int chain = 0; !IsOpenError(first) && chain < 100; ++chain) {
    BYTE info[kDatabaseInfoSize];
    if (GetDatabaseInfo(first, info, sizeof info) != 0) break;
    DatabaseRecord record;
    UnpackDatabaseRecord(info, &record);
    topics += HeaderWord(record, kHeaderTopicCount);
    first = record.nextDatabase;
  }
  CloseDatabase(0);
  return topics;
}
constexpr unsigned kTopicsSearchedThrough = 1000;

// A search command by its accelerator: the string is typed into its dialog, and the
// first entry of a match list that follows is chosen. `cancel` presses Escape ahead,
// which the global search's status dialog meets as it starts.
void Search(headless::Harness& harness, const char* accelerator, const char* text,
            bool cancel = false) {
  if (harness.Finished()) return;
  harness.Type(accelerator);
  if (!harness.OpenDialog()) return Settle(harness);
  harness.Type(text);
  harness.Script(cancel ? "key Enter\nkey Escape" : "key Enter");
  Settle(harness, VK_RETURN, 4);
  Settle(harness);
}

void Drive(headless::Harness& harness, bool longSearch) {
  Settle(harness);
  for (int key : {VK_NEXT, VK_NEXT, VK_PRIOR, VK_END, VK_HOME}) Press(harness, key);
  for (int follow = 0; follow < 3; ++follow) {
    Press(harness, VK_TAB);
    Press(harness, VK_TAB);
    Press(harness, VK_RETURN);
  }
  Press(harness, VK_TAB, backend::kShift);
  for (const char* key : {"n", "n", "l", "b", "t", "n", "b"}) TypeKey(harness, key);
  Search(harness, "g", "e", longSearch);
  Search(harness, "s", "*");
  for (const char* key : {"e", "e", "b", "="}) TypeKey(harness, key);
  for (int attempt = 0; attempt < 3 && !harness.Finished(); ++attempt) TypeKey(harness, "x");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  PrepareScratch();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Scratch& s = Folders();
  fs::path file = s.help / "fuzz.hlp";
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) return 0;
  std::fwrite(data, 1, size, out);
  std::fclose(out);

  bool longSearch = TopicsClaimed(file) > kTopicsSearchedThrough;
  ResetViewerState();
  {
    headless::Harness harness(80, 25);
    harness.SetProfileDirectory(s.profiles.string());
    harness.SetWinIni((s.profiles / "WIN.INI").string());
    HINSTANCE instance = harness.Instance(resources::Program());
    CommandLine commandLine{0, nullptr};
    harness.Start(
        [instance, commandLine] { return TarnviewMain(instance, 0, commandLine, SW_SHOWNORMAL); });
    Drive(harness, longSearch);
  }
  ResetViewerState();
  // Every file the run opened is closed again, and every memory block freed.
  if (platform_testing::OpenFileHandles() != 0 || platform_testing::LiveBlocks() != 0) {
    std::fprintf(stderr, "viewer_fuzzer: %d file handles open, %d memory blocks live\n",
                 platform_testing::OpenFileHandles(), platform_testing::LiveBlocks());
    std::abort();
  }
  std::error_code ignored;
  fs::remove(s.printed, ignored);
  fs::remove(s.profiles / "KVX.INI", ignored);
  return 0;
}
