// SPDX-License-Identifier: MIT
// Processes for the layer's callers: helper programs (clipboard tools, the print spooler,
// the man page renderers, the pager), always run with an argument vector and never
// through a shell; the worker processes a search or an indexing run forks; and a
// background worker that outlives its caller.
//
// The rules, each kept here once:
// - A system call interrupted by a signal is made again (EINTR is never a failure).
// - A program is looked up in the folders of PATH ("/usr/bin:/bin" when PATH is unset);
//   an empty entry is skipped, never taken for the current folder, so that a stray ':'
//   cannot run a program planted where the user happens to stand.
// - A bounded child (one that works without the user) runs in a process group of its own,
//   under its time and address-space limits, and is ended with its group when this
//   program is ended by a signal (SIGHUP, SIGINT, SIGQUIT, SIGTERM), and with SIGKILL
//   when this program dies without a word. A worker forked from this program dies with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace process {

// How long and how large a child may grow; 0 is no limit.
struct Limits {
  int seconds = 0;                 // by the clock, from its start
  std::uint64_t addressSpace = 0;  // bytes
};
// For the renderers and spoolers that work on the user's files without the user.
constexpr Limits kHelperLimits{30, std::uint64_t{1} << 30};

struct Outcome {
  bool started = false;   // false: the program was not found or could not be run
  bool timedOut = false;  // it was ended at its time limit
  int exitStatus = -1;    // the exit status when it ran to its end, else -1
  std::string output;     // what it wrote to its standard output (when asked for)
  std::string error;      // a sentence for the user when it failed, else empty
};

// The full path of the program `name`: itself when it holds a '/', else the first
// executable regular file of that name in the folders of PATH; "" when there is none.
std::string FindProgram(const std::string& name);
// True when FindProgram finds it.
bool InPath(const std::string& name);
// The folders of PATH in order, empty entries left out.
std::vector<std::string> PathFolders();

// Every byte or the errno value of the failure (EIO for a write that took nothing).
int WriteAll(int descriptor, const void* bytes, std::size_t count);
// Reads to the end of the pipe or file: 0 or the errno value that stopped it.
int ReadAll(int descriptor, std::string* into);
// Waits for the child to end: its exit status, or -1 when a signal ended it (or it was
// not ours to wait for).
int Wait(int pid);

// What Run starts: argv[0] is looked up in PATH; `environment` adds NAME=value entries
// to this program's; `limits` bound it, and a child with any limit is a bounded one.
struct Command {
  std::vector<std::string> argv;
  std::vector<std::string> environment;
  Limits limits;
};

// Runs the command with `input` on its standard input and waits for it; its standard
// error is dropped, its standard output kept when `keepOutput` is set (an output past
// 64 MB is a failure, "mandoc wrote more than 64 MB", and none of it is given). A child
// that outlives its time limit is ended with its group ("mandoc took longer than 30 s").
Outcome Run(const Command& command, const std::string& input, bool keepOutput);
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
  // could not be started. The caller polls against its own time limit; `limits` adds an
  // address-space limit and a processor-time limit (twice the time) that hold even
  // without the caller, and makes it a bounded child, whose group is ended with it.
  bool Start(const std::vector<std::string>& argv, std::string input, Limits limits = {});
  // The same, with the command's environment; what it writes to a stream that is not kept
  // goes to /dev/null (so that a helper leaving a process of its own behind, as clipboard
  // tools do, is never stopped by a pipe that nobody reads).
  bool Start(const Command& command, std::string input, bool keepOutput = true,
             bool keepErrors = true);
  // Feeds input and gathers output for at most `milliseconds`; true once the child has
  // ended and been reaped.
  bool Poll(int milliseconds);
  // Ends the child's group (SIGTERM, then SIGKILL when it has not ended within a second)
  // and reaps it.
  void Kill();

  bool Running() const { return pid_ > 0; }
  int ExitStatus() const { return exitStatus_; }  // -1 unless it exited by itself
  // At most 64 MB of each stream is kept; OutputCut tells that more came.
  const std::string& Output() const { return output_; }
  bool OutputCut() const { return outputCut_; }
  const std::string& ErrorOutput() const { return errorOutput_; }
  const std::string& Error() const { return error_; }

 private:
  void CloseInput();
  void Reaped(int status);
  int pid_ = -1;
  int input_ = -1, output_fd_ = -1, error_fd_ = -1;
  std::string pending_;
  std::size_t fed_ = 0;
  int exitStatus_ = -1;
  std::string output_, errorOutput_, error_;
  bool outputCut_ = false, errorCut_ = false;
  bool bounded_ = false;
};

// A program that takes over the terminal (the pager), fed through a pipe to its standard
// input. It stays in this program's process group, so that the terminal is its, and is
// ended (SIGTERM, so that it puts the terminal back) when this program is.
class Pager {
 public:
  Pager() = default;
  Pager(const Pager&) = delete;
  Pager& operator=(const Pager&) = delete;
  ~Pager();
  // Runs `command` through /bin/sh, as $PAGER is meant to be run. False when it could not
  // be started.
  bool Start(const std::string& command, const std::vector<std::string>& environment);
  // Writes the text; false once the pager has closed its input (quit early).
  bool Write(const std::string& text);
  // Closes its input and waits for it: its exit status, or -1 after a signal.
  int Finish();

 private:
  int pid_ = -1;
  int input_ = -1;
};

// A worker process of a pool: forked from this one, it runs `work` with the writing end
// of a pipe whose reading end the caller gets, and ends with the status `work` gives,
// without the destructors of the caller's objects (whose files the caller still uses).
// It dies with the caller. A pid of -1 when it could not be forked.
struct Worker {
  int pid = -1;
  int output = -1;  // the caller closes it
};
Worker ForkWorker(const std::function<int(int output)>& work);

// A count that the workers forked after it was made share with the caller, for handing
// out pieces of work in turn: each Next() in any of them gives the next number once.
// Without shared memory (Shared() false) it counts in this process alone.
class SharedCounter {
 public:
  SharedCounter();
  ~SharedCounter();
  SharedCounter(const SharedCounter&) = delete;
  SharedCounter& operator=(const SharedCounter&) = delete;
  bool Shared() const { return shared_ != nullptr; }
  std::size_t Next();
  // The number Next() would give now, taking none.
  std::size_t Peek() const;

 private:
  void* shared_ = nullptr;
  std::size_t own_ = 0;
};
// Reads the workers' pipes side by side until each has ended, handing each piece read
// to `take` with the worker's place in `workers` as it comes (so that no worker waits on
// a full pipe); every pipe is closed at the end.
void ReadWorkers(std::vector<Worker>& workers,
                 const std::function<void(std::size_t worker, std::string_view bytes)>& take);
// One look at the pipes, for a caller that must stay live meanwhile: waits at most
// `milliseconds` (-1: without end) for something to read, hands on what has come, and
// returns; true once every worker has ended, its pipe then closed.
bool ReadWorkersFor(std::vector<Worker>& workers, int milliseconds,
                    const std::function<void(std::size_t worker, std::string_view bytes)>& take);
// Ends the workers that still run (SIGKILL: they hold nothing that must be tidied), closes
// their pipes and reaps every one; each is left with a pid of -1.
void EndWorkers(std::vector<Worker>& workers);

// Runs `work` in a process of its own that nothing waits for, in a session and process
// group of its own, with no terminal, its standard streams on /dev/null, default signal
// actions, the idle scheduling class and `limits`. It outlives a caller that ends
// normally (that is its use: it finishes what the caller leaves); a caller ended by a
// signal ends it too. False when it could not be started.
bool StartInBackground(const Limits& limits, const std::function<void()>& work);

// Ends the bounded children and the pager, as when this program is ended by a signal.
// Async-signal-safe; the children are not waited for.
void EndChildren();

}  // namespace process
