// SPDX-License-Identifier: MIT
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
// Writes "tarnhelp: TEXT" to standard error, for what concerns no one file.
void Report(std::string_view text);
// "1 topic", "2 topics": a count and its noun, which takes an s for any count but 1.
std::string Counted(std::size_t count, std::string_view noun);
// While `lines` is set, ReportFile adds its lines there instead: a worker process hands
// them to the first, which prints them in the order of the files.
void ReportInto(std::string* lines);

// Reads the whole of PATH ("-": standard input) when it is a regular file (standard input
// may also be a pipe or a terminal) of at most `most` bytes. Reports why not and returns
// false otherwise.
bool ReadInput(const std::string& path, std::uint64_t most, std::string* bytes);
// ReadInput for a document or source, which may be stored compressed (gzip, xz, bzip2 or
// zstd, known by its first bytes): `most` bounds what it holds as well.
bool ReadDocument(const std::string& path, std::uint64_t most, std::string* bytes);

// A path the engine can open for PATH: PATH itself once it is known to be a readable
// regular file, or for "-" a private copy of standard input that lives until the program
// ends. Reports why not and returns "" otherwise.
std::string EnginePath(const std::string& path);

// Writes the whole text to standard output and flushes it. A failed write ends the
// program with "tarnhelp: write error: REASON" and status 2; a closed pipe ends it
// quietly, as the broken pipe's signal would.
void WriteOut(std::string_view text);
// The last flush and close of standard output, checked as WriteOut checks its writes.
// Gives `status` when they succeed.
int FinishOutput(int status);

// When the word-index cache cannot be trusted (another user owns it or may write to
// it), says so with one warning and returns false; true when it is used.
bool CheckIndexFolder();

// Replaces PATH with `bytes`: a regular file (or the one a symbolic link names) through a
// temporary file beside it, keeping its permissions; a device or FIFO directly; "-" is
// standard output (whose failures are WriteOut's). Reports a failure and returns false;
// the old file is then unchanged.
bool WriteOutputFile(const std::string& path, std::string_view bytes);
