// SPDX-License-Identifier: MIT
// The commands of tarnhelp. Each Add function adds its subcommand to the application;
// when that command is the one chosen, its callback stores the exit status in *status:
// 0 success, 1 nothing found (or, for build and check, a fault in the input), 2 a file
// that cannot be used or a usage error.
#pragma once

#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/oem.h"

// A subcommand whose --help prints `help`, whose first line is the usage line that a
// usage error repeats.
CLI::App* AddCommand(CLI::App* app, const char* name, const char* help);

// Adds --codepage N (ChosenCodePage) to tarnhelp or to one command.
void AddCodePageOption(CLI::App* app);

// What most commands take: FILE... and --json, with --jsonl beside it when `lines`.
struct FileArguments {
  std::vector<std::string> files;
  bool json = false;
  bool jsonl = false;
};
std::shared_ptr<FileArguments> AddFileArguments(CLI::App* command, bool lines);

void AddInfo(CLI::App* app, int* status);
void AddList(CLI::App* app, int* status);
void AddShow(CLI::App* app, int* status);
void AddDump(CLI::App* app, int* status);
void AddSearch(CLI::App* app, int* status);
void AddIndex(CLI::App* app, int* status);
void AddBuild(CLI::App* app, int* status);
void AddDecompile(CLI::App* app, int* status);
void AddCheck(CLI::App* app, int* status);
void AddExport(CLI::App* app, int* status);
void AddImport(CLI::App* app, int* status);
void AddHelp(CLI::App* app, int* status);
