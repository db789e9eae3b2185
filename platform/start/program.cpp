// The one place that chooses the backend.
#include <platform/headless.h>
#include <platform/program.h>
#include <platform/terminal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

int RunHeadless(HINSTANCE instance, const CommandLine& commandLine, ProgramEntry entry) {
  int width = 80, height = 25;
  if (const char* size = std::getenv("TARNVIEW_SCREEN"))
    if (std::sscanf(size, "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0 ||
        width > 1000 || height > 1000)
      width = 80, height = 25;
  headless::MemoryBackend memory(width, height);
  std::ifstream script;
  if (const char* path = std::getenv("TARNVIEW_SCRIPT")) script.open(path);
  std::vector<backend::Event> waiting;
  DWORD clock = 1000;
  memory.refill = [&](backend::Event* next) {
    std::string line;
    while (waiting.empty() && std::getline(script, line)) {
      if (line.rfind("screen", 0) == 0) {
        std::fputs(headless::ScreenText(memory.Shown()).c_str(), stdout);
        std::fputs("\f\n", stdout);
        continue;
      }
      headless::ParseScriptLine(line, &waiting, &clock);
    }
    if (waiting.empty()) return false;
    *next = waiting.front();
    waiting.erase(waiting.begin());
    return true;
  };
  backend::Install(&memory);
  int code = entry(instance, 0, commandLine, SW_SHOWNORMAL);
  backend::Install(nullptr);
  return code;
}

}  // namespace

int RunProgram(int argc, char** argv, const ResourceTable& resources, ProgramEntry entry) {
  HINSTANCE instance = backend::RegisterInstance(resources);
  CommandLine commandLine{argc > 0 ? argc - 1 : 0, argc > 0 ? argv + 1 : argv};
  const char* chosen = std::getenv("TARNVIEW_BACKEND");
  if (chosen && std::string(chosen) == "headless") return RunHeadless(instance, commandLine, entry);
  std::unique_ptr<backend::Backend> terminal = terminal::OpenTerminal();
  if (!terminal) {
    std::fputs("This program needs a terminal (or TARNVIEW_BACKEND=headless).\n", stderr);
    return 1;
  }
  backend::Install(terminal.get());
  int code = entry(instance, 0, commandLine, SW_SHOWNORMAL);
  backend::Install(nullptr);
  terminal.reset();
  return code;
}
