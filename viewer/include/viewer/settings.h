// SPDX-License-Identifier: MIT
// The viewer's settings from "KVX.INI" and what the command line asks for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel/dos.h"
#include "platform/kernel/oem.h"
#include "platform/start/program.h"

inline constexpr const char* kProfileFile = "KVX.INI";
inline constexpr const char* kProfileSection = "WinTarnview";

struct ViewerSettingsRecord {
  char pasteFile[_MAX_PATH];  // the file that Paste writes to
  std::int16_t pasteMode;     // kPasteOverwriteButton or kPasteAppendButton
  std::int16_t pasteDest;     // kPasteClipboardButton or kPasteFileButton
  // What the right mouse button does: kRightDoubleClick to kRightTableOfContents.
  std::int16_t rightButton;
  // The View menu's switches, 1 on and 0 off: hotspots underlined as well as in their
  // colour, and the status line on the bottom row.
  std::int16_t underlineHotspots;
  std::int16_t statusLine;
};
extern ViewerSettingsRecord ViewerSettings;

// Reads the six keys; a missing or empty "PasteFile" becomes "paste.kvx" in the first
// of TMP, TMPDIR and the home directory that is set and not empty (or "/"). The numbers
// are taken as they are, without a range check; the two switches default to 1.
void ReadViewerSettings();

constexpr int kStartTopicLength = 80;
// The topic named on the command line (the last name given wins), empty for none.
extern char StartTopic[kStartTopicLength + 1];
// 3 when the last switch was -u or /u (in either case), else 0; the program's exit code
// when it is not 0 at the end.
extern std::int16_t ExitCode;

// The help files named on the command line, in order, "~/" expanded.
extern std::vector<std::string> StartFiles;

// What the command line asks for, token by token (one per argument). Until "--", "-h"
// and "--help" ask for the usage text, "-V" and "--version" for the version, "-u", "-U",
// "/u" and "/U" for exit code 3, and any other token that begins with '-' is an unknown
// switch; parsing stops at the first of these that is not -u. Every other token is a
// FILE when it names an existing file, contains "/" or ends in ".hlp" (any case), and
// a topic name otherwise (the last one wins). "FILE!topic", with an existing file or an
// absolute path before the "!", is both: the FILE is opened, and the topic is looked for
// as "BASE!topic"; with any other text before the "!" it is a topic name.
struct CommandLineRequest {
  enum Action { kRun, kShowHelp, kShowVersion, kUnknownSwitch, kBadCodePage } action = kRun;
  std::string unknownSwitch;         // for kBadCodePage, the value given
  std::optional<CodePage> codePage;  // --codepage N
  bool guessCodePage = false;        // --codepage auto
  std::vector<std::string> files;    // "~/" expanded
  std::string startTopic;
  bool exitSwitch = false;
};
CommandLineRequest ParseCommandLine(const CommandLine& commandLine);

// The page of a help file as it opens: that of --codepage N, else of the [CodePages] line
// of KVX.INI that names the file's base name (FILE=850), else of TARNVIEW_CODEPAGE, else
// 437. "auto" for --codepage or TARNVIEW_CODEPAGE gives none, to be guessed from the
// file's text, but never overrides a page given for the file. A value that names no
// supported page counts as none given.
std::optional<CodePage> CodePageForFile(const std::string& path);

// Sets StartTopic (cut to 80 characters), StartFiles and ExitCode from the command line,
// and the page of each file it opens (CodePageForFile).
void ReadCommandLine(const CommandLine& commandLine);
