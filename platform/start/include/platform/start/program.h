// SPDX-License-Identifier: MIT
// The program's start: chooses the backend and runs the program's entry on it.
//
// TARNVIEW_BACKEND=headless runs without a terminal: TARNVIEW_SCREEN gives the size
// ("80x25" unless set) and TARNVIEW_SCRIPT a file of input lines (see headless.h); each
// "screen" line of the script prints the screen to standard output. When standard output
// is not a terminal, the program runs without a screen and with `plainText` set: it is
// to write text to standard output, and its message boxes are written to standard error.
// Otherwise the terminal backend runs, and it restores the terminal on every way out; a
// terminal that cannot show a screen ends the program at once with a message and 2.
#pragma once

#include <platform/user/user.h>

// The command line as the program was given it: one token per argument, never split
// again at its blanks.
struct CommandLine {
  int count;
  const char* const* tokens;
  bool plainText = false;  // standard output is not a terminal
};

using ProgramEntry = int (*)(HINSTANCE instance, HINSTANCE previous, const CommandLine& commandLine,
                             int showState);

// Registers the resources as the instance's, runs the entry and returns its exit code.
int RunProgram(int argc, char** argv, const ResourceTable& resources, ProgramEntry entry);
