// SPDX-License-Identifier: MIT
// The main window "Tarnview for Windows": the program's entry, the routing of messages
// and commands, and the topic window's painting and scrolling.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/engine.h"
#include "platform/start/program.h"
#include "platform/user/user.h"
#include "resources/command_ids.h"

inline constexpr const char* kWindowClass = "WinTarnview";
inline constexpr const char* kWindowTitle = "Tarnview for Windows";

// The program's entry: settings, command line, the main window and the message loop.
// Returns the exit code.
int TarnviewMain(HINSTANCE instance, HINSTANCE previous, const CommandLine& commandLine,
                 int showState);
// Its parts: registering the class, reading the settings and the command line, and
// creating and showing the main window (0 when it cannot be created); and, after the
// message loop, freeing what the viewer holds and giving the exit code.
HWND CreateMainWindow(HINSTANCE instance, HINSTANCE previous, const CommandLine& commandLine,
                      int showState);
int EndViewer(int quitCode);
// The main window's procedure. (The platform's name for the procedure type is WNDPROC.)
LRESULT TarnviewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The message loop's keys: while a find's matches are marked the "KVXMatchAccel" table
// first, then "KVXAccel". True when the message became a command.
bool TranslateViewerKey(HWND window, HACCEL accelerators, HACCEL matchAccelerators,
                        const MSG* message);
// The handler that the main window runs for a command number; null for a number that no
// menu entry or key sends.
using CommandHandler = void (*)(HWND window, UINT command);
CommandHandler RouteOfCommand(UINT command);

// Cell metrics of the fixed OEM font, set when the window is created.
extern int CharWidth;
extern int LineHeight;

// The scroll state of the topic window.
struct ScrollState {
  int windowHeight;  // of the client area, from the last size notification
  int clientHeight;  // of the text rows: windowHeight less the status line while it shows
  int position;      // lines the scrolling part is moved up, 0 to max
  int max;
  RECT area;           // the client area below the frozen lines
  int selectionShown;  // 1 while a hotspot is shown inverted
  int column;          // the first column of the lines shown; 0 after every topic change
};
extern ScrollState TopicScroll;

// The pick: a hotspot or a word. Its line is the screen row it is drawn on, its columns
// count from 1, and crossReference points into the CurrentTopic's buffer or to the word.
// It is shown inverted while TopicScroll.selectionShown is 1, and followed only then.
extern HotspotPosition Selection;
// Inverts the Selection's cells back when it is shown, and marks it off the screen.
void RemoveSelection(HWND window);
// A topic change: the pick leaves the screen and starts again at row 1, column 1.
void ResetSelection(HWND window);
// Nothing picked and no word kept: a fresh start.
void ForgetSelection();
// The text a follow of the shown pick would look up ("name" or "FILE!name"), cut to the
// buffer; `word` tells a picked word from a hotspot. False while nothing is shown picked
// or the hotspot names its topic by number.
bool PickedTarget(char* out, std::size_t capacity, bool* word);

// Scroll state back to the top of the CurrentTopic, then a whole repaint at once. Run
// after every ShowTopic whose result the user sees.
void ResetView(HWND window);
// The same without the repaint (the create message, before the window is shown).
void ResetScrollState(HWND window);

// Forgets everything the viewer holds, for a fresh start in tests.
void ResetViewerState();
