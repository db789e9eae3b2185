// SPDX-License-Identifier: MIT
// The process services: the PATH rule, the bounds of a helper (its clock, its address
// space, its group), the workers of a pool, and the faults the system call table injects.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/kernel/kernel_testing.h"
#include "platform/kernel/process.h"

namespace {

namespace fs = std::filesystem;

class Process : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tarn-process-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "here");
    const char* path = std::getenv("PATH");
    path_ = path ? path : "";
  }
  void TearDown() override {
    setenv("PATH", path_.c_str(), 1);
    platform_testing::FailNthFork(0, 0);
    platform_testing::InterruptNthWait(0);
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(root_);
  }
  // A shell script of that name in `folder`, executable unless told otherwise.
  fs::path Script(const fs::path& folder, const std::string& name, const std::string& body,
                  bool executable = true) {
    fs::path path = folder / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, executable ? fs::perms(0755) : fs::perms(0644));
    return path;
  }
  // Whether the process still runs (an ended one that nobody has reaped yet does not).
  static bool Running(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string number, name, state;
    return stat >> number >> name >> state && state != "Z";
  }
  static int ReadPid(const fs::path& file) {
    for (int tries = 0; tries < 200; ++tries) {
      int pid = 0;
      if (std::ifstream(file) >> pid) return pid;
      usleep(10000);
    }
    return 0;
  }

  fs::path root_;
  std::string path_;
};

// An empty entry of PATH is not the current folder: a program planted where the user
// stands is never run for one of PATH's.
TEST_F(Process, ProgramsAreFoundInPathsFoldersAndNeverInTheCurrentOne) {
  fs::path bin = root_ / "bin";
  Script(bin, "tool", "exit 0");
  Script(bin, "plain", "exit 0", false);
  fs::create_directories(bin / "folder");
  Script(root_ / "here", "tool", "exit 0");
  Script(root_ / "here", "only-here", "exit 0");
  fs::current_path(root_ / "here");
  const std::string tool = (bin / "tool").string();
  struct Case {
    std::string path;
    std::string name;
    std::string found;
  } cases[] = {
      {bin.string(), "tool", (bin / "tool").string()},
      {"::" + bin.string() + ":", "tool", (bin / "tool").string()},
      {"", "only-here", ""},
      {":", "only-here", ""},
      {bin.string() + "::", "only-here", ""},
      {bin.string(), "plain", ""},   // not executable
      {bin.string(), "folder", ""},  // not a file
      {bin.string(), "", ""},
      {"/nowhere", tool, tool},
  };
  for (const Case& c : cases) {
    setenv("PATH", c.path.c_str(), 1);
    EXPECT_EQ(process::FindProgram(c.name), c.found) << "PATH=" << c.path << " " << c.name;
  }
}

// What a bounded helper is given: its limits and the environment's additions; and what
// it may give back.
TEST_F(Process, AHelperRunsUnderItsLimitsWithItsEnvironment) {
  process::Outcome outcome =
      process::Run({{"sh", "-c", "ulimit -v; ulimit -t; echo \"$TARN_PROBE\""},
                    {"TARN_PROBE=given"},
                    {5, std::uint64_t{64} << 20}},
                   "", true);
  EXPECT_TRUE(outcome.started);
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(outcome.output, "65536\n11\ngiven\n");  // processor time: twice the clock
  EXPECT_EQ(outcome.error, "");
  // An output past what is kept is a failure, never a page silently cut short.
  outcome = process::Run({"sh", "-c", "head -c 70000000 /dev/zero"}, "", true);
  EXPECT_EQ(outcome.error, "sh wrote more than 64 MB");
  EXPECT_EQ(outcome.output, "");
}

// A renderer that never ends is stopped at its time limit, with whatever it started; one
// that ends leaves nothing behind either.
TEST_F(Process, AHelperThatNeverEndsIsStoppedWithItsGroupAtItsLimit) {
  fs::path mark = root_ / "sleeper";
  Script(root_ / "bin", "mandoc",
         "sleep 1000 & echo $! >'" + mark.string() + "'\nwhile :; do :; done");
  setenv("PATH", ((root_ / "bin").string() + ":" + path_).c_str(), 1);
  auto started = std::chrono::steady_clock::now();
  process::Outcome outcome =
      process::Run(process::Command{{"mandoc", "page.1"}, {}, {1, 0}}, "", true);
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_TRUE(outcome.started);
  EXPECT_TRUE(outcome.timedOut);
  EXPECT_EQ(outcome.error, "mandoc took longer than 1 s");
  EXPECT_LT(took, std::chrono::seconds(4));
  int sleeper = ReadPid(mark);
  ASSERT_GT(sleeper, 0);
  for (int tries = 0; tries < 100 && Running(sleeper); ++tries) usleep(10000);
  EXPECT_FALSE(Running(sleeper)) << "the helper's own child outlived it";

  // One that ends by itself takes what it left running with it too.
  fs::remove(mark);
  outcome = process::Run(
      process::Command{{"sh", "-c", "sleep 1000 & echo $! >'" + mark.string() + "'"}, {}, {5, 0}},
      "", false);
  EXPECT_EQ(outcome.exitStatus, 0);
  sleeper = ReadPid(mark);
  ASSERT_GT(sleeper, 0);
  for (int tries = 0; tries < 100 && Running(sleeper); ++tries) usleep(10000);
  EXPECT_FALSE(Running(sleeper)) << "a helper that ended left its child running";
}

// EndChildren (what a signal that ends the program does first) ends a bounded child.
TEST_F(Process, EndingTheProgramsChildrenEndsAPolledHelper) {
  process::Child child;
  ASSERT_TRUE(child.Start({"sh", "-c", "sleep 1000"}, "", process::kHelperLimits));
  EXPECT_FALSE(child.Poll(50));
  process::EndChildren();
  EXPECT_TRUE(child.Poll(2000));
  EXPECT_EQ(child.ExitStatus(), -1);
}

// A worker's pipe carries what it wrote; its status comes back even through a wait a
// signal interrupts.
TEST_F(Process, AWorkersOutputAndStatusComeBackThroughAnInterruptedWait) {
  process::Worker worker = process::ForkWorker(
      [](int output) { return process::WriteAll(output, "from the worker", 15) == 0 ? 7 : 1; });
  ASSERT_GT(worker.pid, 0);
  std::string sent;
  EXPECT_EQ(process::ReadAll(worker.output, &sent), 0);
  close(worker.output);
  EXPECT_EQ(sent, "from the worker");
  platform_testing::InterruptNthWait(1);
  EXPECT_EQ(process::Wait(worker.pid), 7);
}

// A fork that fails is a reason, never a crash or a hang.
TEST_F(Process, AForkThatFailsIsReported) {
  platform_testing::FailNthFork(1, EAGAIN);
  process::Outcome outcome = process::Run({"sh", "-c", "exit 0"}, "", false);
  EXPECT_FALSE(outcome.started);
  EXPECT_EQ(outcome.error,
            "The program sh could not be started: Resource temporarily unavailable.");
  platform_testing::FailNthFork(1, EAGAIN);
  EXPECT_EQ(process::ForkWorker([](int) { return 0; }).pid, -1);
  platform_testing::FailNthFork(1, EAGAIN);
  EXPECT_FALSE(process::StartInBackground({}, [] {}));
}

}  // namespace
