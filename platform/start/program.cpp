// SPDX-License-Identifier: MIT
// The one place that chooses the backend.
#include <platform/headless/headless.h>
#include <platform/start/program.h>
#include <platform/terminal/terminal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>

namespace {

// Runs the program's entry on one of three backends. RunProgram registers the resources first,
// because the entry needs the instance, then tests for the headless backend, for redirected output
// and last for the terminal. Each path installs its backend, calls the entry and installs null
// before the backend object is destroyed, so no installed pointer outlives its object.
int RunHeadless(HINSTANCE instance, const CommandLine& commandLine, ProgramEntry entry) {
  int width = 80, height = 25;
  // A partial match may already have changed a value, so a bad size resets both: "100" sets width
  // to 100, matches one field and falls back to 80 by 25.
  if (const char* size = std::getenv("TARNVIEW_SCREEN"))
    if (std::sscanf(size, "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0 ||
        width > 1000 || height > 1000)
      width = 80, height = 25;
  headless::MemoryBackend memory(width, height);
  std::ifstream script;
  if (const char* path = std::getenv("TARNVIEW_SCRIPT")) script.open(path);
  std::vector<backend::Event> waiting;
  DWORD clock = 1000;
  // Hands out one event per call and reads on only when none wait, so a "screen" line prints after
  // all earlier events were taken. A script that was never opened fails at the first getline and
  // returns false.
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

// No screen and no input: message boxes go to standard error.
class PlainTextBackend : public headless::MemoryBackend {
 public:
  explicit PlainTextBackend(std::string program)
      : MemoryBackend(80, 25), program_(std::move(program)) {}
  bool ReportMessage(const std::string& text) override {
    std::fprintf(stderr, "%s: %s\n", program_.c_str(), text.c_str());
    return true;
  }

 private:
  std::string program_;
};

std::string ProgramName(int argc, char** argv) {
  std::string path = argc > 0 && argv[0] ? argv[0] : "program";
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int RunProgram(int argc, char** argv, const ResourceTable& resources, ProgramEntry entry) {
  HINSTANCE instance = backend::RegisterInstance(resources);
  // The tokens point into argv past the program's name: argc 3 gives count 2.
  CommandLine commandLine{argc > 0 ? argc - 1 : 0, argc > 0 ? argv + 1 : argv, false};
  const char* chosen = std::getenv("TARNVIEW_BACKEND");
  // Tested before isatty, so a headless run may have its output redirected.
  if (chosen && std::string(chosen) == "headless") return RunHeadless(instance, commandLine, entry);
  if (!::isatty(STDOUT_FILENO)) {
    PlainTextBackend plain(ProgramName(argc, argv));
    backend::Install(&plain);
    commandLine.plainText = true;
    int code = entry(instance, 0, commandLine, SW_HIDE);
    backend::Install(nullptr);
    return code;
  }
  std::string problem;
  std::unique_ptr<backend::Backend> terminal = terminal::OpenTerminal(&problem);
  if (!terminal) {
    std::fprintf(stderr, "%s: %s\n", ProgramName(argc, argv).c_str(), problem.c_str());
    return 2;
  }
  backend::Install(terminal.get());
  int code = entry(instance, 0, commandLine, SW_SHOWNORMAL);
  backend::Install(nullptr);
  // Destroying the terminal restores the screen and mode before the exit code is returned.
  terminal.reset();
  return code;
}
