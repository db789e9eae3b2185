// SPDX-License-Identifier: MIT
// The viewer on the headless harness, with help files built by tarnhelp for each test.
//
// ViewerRun starts the real viewer (its main window and message loop) with a command line
// and a HELPFILES value. Its loop also runs tasks that the test hands it with OnProgram,
// so that calls which raise message boxes run on the program's thread as they do for a
// user; the test answers the box while the task waits in it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../index_cache.h"
#include "databases/databases.h"
#include "platform/headless/headless.h"
#include "platform/kernel/kernel_testing.h"
#include "resources/resources.h"
#include "index/indexed_search.h"
#include "viewer/settings.h"
#include "viewer/topic.h"
#include "viewer/window.h"

namespace fs = std::filesystem;

// The main window fills the screen; on the tests' 80 columns its text takes all but the
// scroll bar's column.
constexpr int kWindowColumns = 79;

// The current test's own folder.
inline fs::path TestPath() {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name)
    if (c == '/') c = '_';
  return fs::temp_directory_path() / ("tarnview-viewer-tests-" + std::to_string(getpid())) / name;
}

// The test's folder, emptied.
inline fs::path TestDirectory() {
  fs::path directory = TestPath();
  fs::remove_all(directory);
  fs::create_directories(directory);
  return directory;
}

inline void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Compiles help source text into `file`; fails the test when tarnhelp refuses it. The
// source is kept apart, where no HELPFILES entry of the test finds it.
inline void BuildHelp(const fs::path& file, const std::string& source) {
  static int built = 0;
  fs::path sourcePath = TestPath() / "sources" / (std::to_string(++built) + ".src");
  WriteText(sourcePath, source);
  fs::create_directories(file.parent_path());
  std::string command = std::string("'") + TARNHELP_PATH + "' build --quiet '" +
                        sourcePath.string() + "' -o '" + file.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << source;
}

// Sets an environment variable for the life of the object (null: unset).
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, hadOld_ = true;
    Set(value);
  }
  ~ScopedEnvironment() { Set(hadOld_ ? old_.c_str() : nullptr); }

 private:
  void Set(const char* value) {
    if (value)
      setenv(name_.c_str(), value, 1);
    else
      unsetenv(name_.c_str());
  }
  std::string name_, old_;
  bool hadOld_ = false;
};

constexpr UINT kRunTask = WM_USER + 0x700;

class ViewerRun {
 public:
  // The first client row is screen row kTopRow; topic line 0 is drawn one row below it.
  static constexpr int kTopRow = 2;

  explicit ViewerRun(int width = 80, int height = 25) : harness_(width, height) {
    ResetViewerState();
    profiles_ = TestPath() / "config";
    harness_.SetProfileDirectory(profiles_.string());
  }
  ~ViewerRun() {
    Quit();
    ResetViewerState();
    word_index::WaitForIndexWrites();
  }

  headless::Harness& Harness() { return harness_; }
  fs::path ProfileDirectory() const { return profiles_; }

  // Starts the viewer with these command-line tokens and HELPFILES (null: unset).
  void Start(const char* helpFiles, std::vector<std::string> arguments = {}) {
    arguments_ = std::move(arguments);
    for (const std::string& argument : arguments_) tokens_.push_back(argument.c_str());
    ScopedEnvironment environment("HELPFILES", helpFiles);
    HINSTANCE instance = harness_.Instance(resources::Program());
    harness_.Start([this, instance] { return Program(instance); });
  }

  HWND Window() const { return window_; }
  bool Finished() const { return harness_.Finished(); }
  int ExitCode() const { return harness_.ExitCode(); }

  // Runs `task` on the program's thread, until it returns or waits in a message box.
  void OnProgram(std::function<void()> task) {
    task_ = std::move(task);
    PostMessage(window_, kRunTask, 0, 0);
    harness_.Run();
  }
  // ShowTopic and then ResetView, as the commands that show a topic run them.
  void Show(const char* contextText, std::int16_t direction = 0, ContextNumber number = 0,
            int record = 1) {
    OnProgram([this, contextText, direction, number, record] {
      ShowTopic(window_, contextText, direction, number, record);
      ResetView(window_);
    });
  }
  // The text of the open message box, "" when none is open.
  std::string OpenBoxText() const {
    const auto* box = harness_.OpenMessageBox();
    return box ? box->text : "";
  }
  // The screen row where display line k stands with the topic scrolled to the top.
  static int RowOfLine(int k) { return kTopRow + 1 + k; }

  // The text of screen row y within the window's text columns, trailing blanks removed
  // (the scroll bar's column is left out; topic texts in the tests are ASCII).
  std::string Row(int y) const {
    std::string text = harness_.Row(y).substr(0, kWindowColumns);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  void Quit() {
    if (harness_.Finished() || !window_) return;
    harness_.Type("x");
  }

 private:
  ScopedIndexCache cache_;

  int Program(HINSTANCE instance) {
    CommandLine commandLine{int(tokens_.size()), tokens_.data()};
    window_ = CreateMainWindow(instance, 0, commandLine, SW_SHOWNORMAL);
    if (!window_) return EndViewer(1);
    HACCEL accelerators = LoadAccelerators(instance, "KVXAccel");
    HACCEL matchAccelerators = LoadAccelerators(instance, "KVXMatchAccel");
    MSG message{};
    while (GetMessage(&message, 0, 0, 0)) {
      if (message.message == kRunTask) {
        std::function<void()> task = std::move(task_);
        if (task) task();
        continue;
      }
      if (TranslateViewerKey(window_, accelerators, matchAccelerators, &message)) continue;
      TranslateMessage(&message);
      DispatchMessage(&message);
    }
    return EndViewer(int(message.wParam));
  }

  headless::Harness harness_;
  fs::path profiles_;
  std::vector<std::string> arguments_;
  std::vector<const char*> tokens_;
  HWND window_ = 0;
  std::function<void()> task_;
};

// "ID label" for every entry of the Databases menu, in order.
inline std::vector<std::string> DatabasesMenuLabels(HWND window) {
  HMENU menu = GetSubMenu(GetMenu(window), kDatabasesPopup);
  std::vector<std::string> labels;
  for (int p = 0; p < GetMenuItemCount(menu); ++p) {
    char text[300] = "";
    GetMenuString(menu, UINT(p), text, sizeof text, MF_BYPOSITION);
    labels.push_back(std::to_string(GetMenuItemID(menu, p)) + " " + text);
  }
  return labels;
}

// The source of a database of one topic, "h.contents", whose text names the database.
inline std::string OneTopic(const std::string& name) {
  return ".database " + name + "\n.topic h.contents\nIn " + name + "\n";
}
