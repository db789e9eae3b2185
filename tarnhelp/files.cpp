// SPDX-License-Identifier: MIT
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "convert/compressed.h"
#include "index/indexed_search.h"
#include "platform/kernel/atomic_file.h"
#include "platform/kernel/link_policy.h"

namespace {

std::string* reportLines = nullptr;

std::string SizeText(std::uint64_t bytes) {
  return bytes >= (1u << 30) ? std::to_string(bytes >> 30) + " GB"
                             : std::to_string(bytes >> 20) + " MB";
}

// The reason a file that was opened cannot be read as an input, "" when it can.
std::string UnusableReason(int descriptor, bool standardInput, std::uint64_t most) {
  struct stat status {};
  if (fstat(descriptor, &status) != 0) return std::strerror(errno);
  if (S_ISDIR(status.st_mode)) return "is a directory";
  // Standard input may be a pipe or a terminal; a named FIFO or a device never ends.
  bool stream = S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode);
  if (!S_ISREG(status.st_mode) && !(standardInput && stream)) return "not a regular file";
  if (S_ISREG(status.st_mode) && static_cast<std::uint64_t>(status.st_size) > most)
    return "larger than " + SizeText(most) + ", the most tarnhelp reads";
  return {};
}

// Reads to the end, but never more than `most` bytes.
bool ReadBounded(int descriptor, std::uint64_t most, std::string* bytes, std::string* reason) {
  bytes->clear();
  char chunk[65536];
  for (;;) {
    ssize_t got = read(descriptor, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *reason = std::strerror(errno);
      return false;
    }
    if (got == 0) return true;
    if (bytes->size() + static_cast<std::size_t>(got) > most) {
      *reason = "larger than " + SizeText(most) + ", the most tarnhelp reads";
      return false;
    }
    bytes->append(chunk, static_cast<std::size_t>(got));
  }
}

// Opens PATH for reading without waiting for a FIFO's writer, and checks what it is.
int OpenInput(const std::string& path, std::uint64_t most, std::string* reason) {
  int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) {
    *reason = std::strerror(errno);
    return -1;
  }
  *reason = UnusableReason(descriptor, false, most);
  if (!reason->empty()) {
    close(descriptor);
    return -1;
  }
  fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  return descriptor;
}

// The private copy of standard input: a file in a folder of its own, removed at exit.
struct StandardInputCopy {
  std::string folder;
  std::string file;
  ~StandardInputCopy() {
    if (!file.empty()) unlink(file.c_str());
    if (!folder.empty()) rmdir(folder.c_str());
  }
};

StandardInputCopy& TheCopy() {
  static StandardInputCopy copy;
  return copy;
}

}  // namespace

void ReportInto(std::string* lines) { reportLines = lines; }

void ReportFile(std::string_view path, std::string_view reason) {
  if (reportLines) {
    *reportLines += "tarnhelp: ";
    *reportLines += path;
    *reportLines += ": ";
    *reportLines += reason;
    *reportLines += '\n';
    return;
  }
  std::fprintf(stderr, "tarnhelp: %.*s: %.*s\n", static_cast<int>(path.size()), path.data(),
               static_cast<int>(reason.size()), reason.data());
}

void Report(std::string_view text) {
  std::fprintf(stderr, "tarnhelp: %.*s\n", static_cast<int>(text.size()), text.data());
}

std::string Counted(std::size_t count, std::string_view noun) {
  return std::to_string(count) + ' ' + std::string(noun) + (count == 1 ? "" : "s");
}

namespace {

// A reader that went away wants no more: the program ends as the signal of the broken
// pipe ends it, without a word, even when that signal was ignored by whoever started us.
[[noreturn]] void FailOutput(int error) {
  if (error == EPIPE) {
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);
    std::_Exit(128 + SIGPIPE);
  }
  Report(std::string("write error: ") + std::strerror(error));
  std::exit(2);
}

}  // namespace

void WriteOut(std::string_view text) {
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
    FailOutput(errno ? errno : EIO);
}

int FinishOutput(int status) {
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) FailOutput(errno ? errno : EIO);
  if (std::fclose(stdout) != 0) FailOutput(errno);
  return status;
}

bool CheckIndexFolder() {
  word_index::FolderProblem problem = word_index::IndexFolderProblem();
  if (problem.reason.empty()) return true;
  ReportFile(problem.folder,
             "warning: " + problem.reason + ", so no word index is read or written there");
  return false;
}

bool ReadInput(const std::string& path, std::uint64_t most, std::string* bytes) {
  std::string reason;
  bool ok = false;
  if (path == "-") {
    reason = UnusableReason(STDIN_FILENO, true, most);
    ok = reason.empty() && ReadBounded(STDIN_FILENO, most, bytes, &reason);
  } else {
    int descriptor = OpenInput(path, most, &reason);
    if (descriptor >= 0) {
      ok = ReadBounded(descriptor, most, bytes, &reason);
      close(descriptor);
    }
  }
  if (!ok) ReportFile(path == "-" ? "standard input" : path, reason);
  return ok;
}

bool ReadDocument(const std::string& path, std::uint64_t most, std::string* bytes) {
  if (!ReadInput(path, most, bytes)) return false;
  std::string reason;
  if (convert::Uncompress(bytes, most, &reason)) return true;
  ReportFile(path == "-" ? "standard input" : path, reason);
  return false;
}

std::string EnginePath(const std::string& path) {
  if (path != "-") {
    std::string reason;
    int descriptor = OpenInput(path, UINT64_MAX, &reason);
    if (descriptor < 0) {
      ReportFile(path, reason);
      return {};
    }
    close(descriptor);
    return path;
  }
  StandardInputCopy& copy = TheCopy();
  if (!copy.file.empty()) return copy.file;
  std::string bytes;
  if (!ReadInput("-", kMostHelpFileBytes, &bytes)) return {};
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarnhelp-XXXXXX";
  if (!mkdtemp(folder.data())) {
    ReportFile("standard input", std::string("cannot keep a copy: ") + std::strerror(errno));
    return {};
  }
  copy.folder = folder;
  copy.file = folder + "/stdin";
  int error = atomic_file::WriteFileAtomically(copy.file, bytes);
  if (error != 0) {
    ReportFile("standard input", std::string("cannot keep a copy: ") + std::strerror(error));
    return {};
  }
  return copy.file;
}

namespace {

// 0 or the errno value of the failed write.
int WriteAll(int descriptor, std::string_view bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t wrote = write(descriptor, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return errno;
    done += static_cast<std::size_t>(wrote);
  }
  return 0;
}

// The descriptor that "-", /dev/stdout, /dev/fd/N or /proc/self/fd/N names, else -1. Such a
// name is written through the descriptor the program already has: opening it again
// would start a redirected file afresh at its beginning, and replacing the file behind
// it would take away what the shell wrote there before.
int InheritedDescriptor(const std::string& path) {
  if (path == "-" || path == "/dev/stdout") return STDOUT_FILENO;
  if (path == "/dev/stderr") return STDERR_FILENO;
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    std::size_t length = std::strlen(prefix);
    if (path.compare(0, length, prefix) != 0 || path.size() == length) continue;
    std::string digits = path.substr(length);
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 6) return -1;
    int descriptor = std::atoi(digits.c_str());
    return fcntl(descriptor, F_GETFD) >= 0 ? descriptor : -1;
  }
  return -1;
}

}  // namespace

bool WriteOutputFile(const std::string& path, std::string_view bytes) {
  int error = 0;
  if (int inherited = InheritedDescriptor(path); inherited >= 0) {
    WriteOut("");
    error = WriteAll(inherited, bytes);
    if (error != 0 && inherited == STDOUT_FILENO) FailOutput(error);
  } else {
    error =
        atomic_file::WriteFileAtomically(path, bytes, atomic_file::SpecialTarget::kWriteThrough);
  }
  if (error == 0) return true;
  ReportFile(path == "-" ? "standard output" : path, link_policy::ErrorText(path, error));
  return false;
}
