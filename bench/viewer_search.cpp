// SPDX-License-Identifier: MIT
// tarn_viewer_search: the viewer's Global Search, run once on the headless backend over
// the help files that HELPFILES names, for bench/compare to time against tarnhelp search.
// Prints the number of topics matched.
//
//   HELPFILES='DIR/db*.hlp' tarn_viewer_search TEXT
#include <cstdio>
#include <cstring>

#include "databases/databases.h"
#include "platform/headless/headless.h"
#include "resources/resources.h"
#include "search/global_search.h"
#include "viewer/topic.h"
#include "viewer/window.h"

int main(int argc, char** argv) {
  if (argc != 2 || std::strlen(argv[1]) > kSearchStringLength) {
    std::fputs("usage: HELPFILES=... tarn_viewer_search TEXT\n", stderr);
    return 2;
  }
  headless::MemoryBackend screen(80, 25);
  backend::Install(&screen);
  HINSTANCE instance = backend::RegisterInstance(resources::Program());
  CommandLine none{0, nullptr};
  HWND window = CreateMainWindow(instance, 0, none, SW_SHOWNORMAL);
  std::strcpy(SearchString, argv[1]);
  SearchSlotList slots{};
  slots.count = DatabaseCount;
  for (int slot = 0; slot < DatabaseCount; ++slot) {
    slots.contextNumber[slot] = SlotContextNumber(slot);
    slots.databaseName[slot] = OpenDatabaseTable[slot].databaseName;
  }
  GlobalSearchResult result = SearchEveryTopic(window, slots);
  std::printf("%d databases, %d topics matched\n", DatabaseCount, result.matched);
  EndViewer(0);
  backend::Install(nullptr);
  return 0;
}
