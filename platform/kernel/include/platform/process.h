// Running the desktop's helper programs (clipboard tools, the print spooler) for the
// layer: always with an argument vector, never through a shell.
#pragma once

#include <string>
#include <vector>

namespace process {

struct Outcome {
  bool started = false;  // false: the program was not found or could not be run
  int exitStatus = -1;   // the exit status when it ran to its end, else -1
  std::string output;    // what it wrote to its standard output (when asked for)
  std::string error;     // a sentence for the user when it failed, else empty
};

// True when the name is found in one of the directories of PATH as a program.
bool InPath(const std::string& name);
// Runs argv[0] (looked up in PATH) with `input` on its standard input and waits for it;
// its standard error is dropped, its standard output kept when `keepOutput` is set.
Outcome Run(const std::vector<std::string>& argv, const std::string& input, bool keepOutput);

}  // namespace process
