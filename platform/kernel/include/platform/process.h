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

// A helper program that runs beside the caller, who polls it between its own work (a
// dialog stays live meanwhile). It runs in a process group of its own, so that Kill ends
// whatever it started too.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // Kills a child that is still running.
  ~Child();

  // Starts argv[0] (looked up in PATH) with `input` to be fed to its standard input; its
  // standard output and standard error are kept. False (with Error() saying why) when it
  // could not be started.
  bool Start(const std::vector<std::string>& argv, std::string input);
  // Feeds input and gathers output for at most `milliseconds`; true once the child has
  // ended and been reaped.
  bool Poll(int milliseconds);
  // Ends the child's group (SIGTERM, then SIGKILL when it has not ended within a second)
  // and reaps it.
  void Kill();

  bool Running() const { return pid_ > 0; }
  int ExitStatus() const { return exitStatus_; }  // -1 unless it exited by itself
  const std::string& Output() const { return output_; }
  const std::string& ErrorOutput() const { return errorOutput_; }
  const std::string& Error() const { return error_; }

 private:
  void CloseInput();
  int pid_ = -1;
  int input_ = -1, output_fd_ = -1, error_fd_ = -1;
  std::string pending_;
  std::size_t fed_ = 0;
  int exitStatus_ = -1;
  std::string output_, errorOutput_, error_;
};

}  // namespace process
