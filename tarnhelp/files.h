// What tarnhelp does at the edges of a file: one style for every message about a file,
// reading only regular files (or standard input) up to a bound, and writing through one
// helper that replaces a regular target at once or not at all.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A source is text an author writes; a help file holds at most 100 appended databases
// whose tables and topics the format bounds well below this.
constexpr std::uint64_t kMostSourceBytes = 64u << 20;
constexpr std::uint64_t kMostHelpFileBytes = 1u << 30;

// Writes "tarnhelp: FILE: REASON" to standard error.
void ReportFile(std::string_view path, std::string_view reason);
// While `lines` is set, ReportFile adds its lines there instead: a worker process hands
// them to the first, which prints them in the order of the files.
void ReportInto(std::string* lines);

// Reads the whole of PATH ("-": standard input) when it is a regular file (standard input
// may also be a pipe or a terminal) of at most `most` bytes. Reports why not and returns
// false otherwise.
bool ReadInput(const std::string& path, std::uint64_t most, std::string* bytes);

// A path the engine can open for PATH: PATH itself once it is known to be a readable
// regular file, or for "-" a private copy of standard input that lives until the program
// ends. Reports why not and returns "" otherwise.
std::string EnginePath(const std::string& path);

// Replaces PATH with `bytes`: a regular file (or the one a symbolic link names) through a
// temporary file beside it, keeping its permissions; a device or FIFO directly; "-" is
// standard output. Reports a failure and returns false; the old file is then unchanged.
bool WriteOutputFile(const std::string& path, std::string_view bytes);
