// Helper programs run with posix_spawn: an argument vector, pipes for input and output.
#include <platform/process.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; both spawns pass it on, so helpers inherit the
// current environment.
extern char** environ;

namespace process {
namespace {

// Writes the input and reads the output together, so that neither pipe can fill up
// and stall the two programs.
void Exchange(int inputFd, int outputFd, const std::string& input, std::string* output) {
  std::size_t written = 0;
  // With nothing to send, closing at once lets the helper read end of file instead of waiting for
  // input.
  if (input.empty() && inputFd >= 0) {
    ::close(inputFd);
    inputFd = -1;
  }
  while (inputFd >= 0 || outputFd >= 0) {
    pollfd fds[2];
    int count = 0;
    if (inputFd >= 0) fds[count++] = pollfd{inputFd, POLLOUT, 0};
    if (outputFd >= 0) fds[count++] = pollfd{outputFd, POLLIN, 0};
    if (::poll(fds, nfds_t(count), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < count; ++i) {
      if (fds[i].fd == inputFd && fds[i].revents) {
        ssize_t n = ::write(inputFd, input.data() + written, input.size() - written);
        if (n > 0) written += std::size_t(n);
        if (n < 0 && errno == EINTR) continue;
        // Closing after the last byte is what tells the helper its input is complete. A failed
        // write, such as one to a helper that has exited, ends the input too, while reading goes
        // on.
        if (n <= 0 || written == input.size()) {
          ::close(inputFd);
          inputFd = -1;
        }
      } else if (fds[i].fd == outputFd && fds[i].revents) {
        char buffer[4096];
        ssize_t n = ::read(outputFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          ::close(outputFd);
          // The size is tested before the append, so the kept output can pass 1 MiB by up to 4095
          // bytes. Later chunks are still read but dropped, so that the helper can finish writing.
          outputFd = -1;
        } else if (output->size() < (1u << 20)) {
          output->append(buffer, std::size_t(n));
        }
      }
    }
  }
}

}  // namespace

// A name with a slash is tested as it stands; others are looked for in each PATH directory, or in
// /usr/bin and /bin when PATH is unset.
bool InPath(const std::string& name) {
  if (name.empty()) return false;
  if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::string directories = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  // The test includes equality so that a trailing colon counts: for "/bin:" the second pass starts
  // at 5, the size, and finds an empty entry, which means the current directory.
  while (start <= directories.size()) {
    std::size_t end = directories.find(':', start);
    std::string directory =
        directories.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string full = (directory.empty() ? "." : directory) + "/" + name;
    struct stat info;
    if (::stat(full.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(full.c_str(), X_OK) == 0)
      return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

// Blocks until the helper has exited. The helper's error output is discarded, and so is its
// standard output unless keepOutput is set.
Outcome Run(const std::vector<std::string>& argv, const std::string& input, bool keepOutput) {
  Outcome outcome;
  if (argv.empty()) return outcome;
  if (!InPath(argv[0])) {
    outcome.error = "The program " + argv[0] + " was not found.";
    return outcome;
  }
  int inputPipe[2], outputPipe[2] = {-1, -1};
  if (::pipe2(inputPipe, O_CLOEXEC) != 0 || (keepOutput && ::pipe2(outputPipe, O_CLOEXEC) != 0)) {
    outcome.error = "The program " + argv[0] + " could not be started.";
    return outcome;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy made by dup2 stays open across exec, while the pipe descriptors themselves are
  // close-on-exec and vanish from the helper.
  posix_spawn_file_actions_adddup2(&actions, inputPipe[0], 0);
  if (keepOutput)
    posix_spawn_file_actions_adddup2(&actions, outputPipe[1], 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> arguments;
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  pid_t child = 0;
  int spawned = ::posix_spawnp(&child, arguments[0], &actions, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(inputPipe[0]);
  // The parent must drop its copy of the write end, or reading would never reach end of file after
  // the helper exits.
  if (keepOutput) ::close(outputPipe[1]);
  if (spawned != 0) {
    ::close(inputPipe[1]);
    if (keepOutput) ::close(outputPipe[0]);
    outcome.error = "The program " + argv[0] + " could not be started.";
    return outcome;
  }
  outcome.started = true;
  // A helper that exits before reading all of its input must not end this program.
  struct sigaction ignore {
  }, previous{};
  // Done after the spawn, because an ignored signal stays ignored across exec and the helper would
  // inherit that. A write to a closed pipe now fails with EPIPE, which Exchange takes as the end
  // of input.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  Exchange(inputPipe[1], keepOutput ? outputPipe[0] : -1, input, &outcome.output);
  ::sigaction(SIGPIPE, &previous, nullptr);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A helper ended by a signal leaves exitStatus at its initial value; the message below tells
  // that case by a negative number.
  if (WIFEXITED(status)) outcome.exitStatus = WEXITSTATUS(status);
  if (outcome.exitStatus != 0)
    outcome.error = outcome.exitStatus < 0 ? "The program " + argv[0] + " was stopped by a signal."
                                           : "The program " + argv[0] + " failed (exit status " +
                                                 std::to_string(outcome.exitStatus) + ").";
  return outcome;
}

namespace {

void SetNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Reads what is there; closes the pipe at its end.
void Drain(int& fd, std::string* into) {
  // Needs a non-blocking descriptor: the loop ends on EAGAIN, with the pipe left open for later,
  // or on end of file or an error, which closes it and sets fd to -1.
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      if (into->size() < (1u << 20)) into->append(buffer, std::size_t(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) CloseFd(fd);
    return;
  }
}

}  // namespace

Child::~Child() {
  if (pid_ > 0) Kill();
  CloseInput();
  CloseFd(output_fd_);
  CloseFd(error_fd_);
}

void Child::CloseInput() { CloseFd(input_); }

// Starts the helper and returns without feeding it; Poll moves the data. One child runs at a time,
// so a call while pid_ is positive fails and leaves error_ alone.
bool Child::Start(const std::vector<std::string>& argv, std::string input) {
  if (argv.empty() || pid_ > 0) return false;
  if (!InPath(argv[0])) {
    error_ = "The program " + argv[0] + " was not found.";
    return false;
  }
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
      if (fd >= 0) ::close(fd);
    error_ = "The program " + argv[0] + " could not be started: " + std::strerror(errno) + ".";
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 makes the child the leader of a new group whose id is its own pid, which is why Kill
  // can signal -pid_ and reach the helper's own children.
  posix_spawnattr_setpgroup(&attributes, 0);
  std::vector<char*> arguments;
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  pid_t child = 0;
  int spawned =
      ::posix_spawnp(&child, arguments[0], &actions, &attributes, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (spawned != 0) {
    ::close(in[1]);
    ::close(out[0]);
    ::close(err[0]);
    // posix_spawnp returns its error number, so the text comes from spawned and not from errno.
    error_ = "The program " + argv[0] + " could not be started: " + std::strerror(spawned) + ".";
    return false;
  }
  pid_ = child;
  input_ = in[1];
  output_fd_ = out[0];
  error_fd_ = err[0];
  for (int fd : {input_, output_fd_, error_fd_}) SetNonBlocking(fd);
  pending_ = std::move(input);
  fed_ = 0;
  if (pending_.empty()) CloseInput();
  return true;
}

// Moves data until the helper has been reaped (true) or the time is up (false). The deadline is
// tested last, so Poll(0) still makes one full pass.
bool Child::Poll(int milliseconds) {
  if (pid_ <= 0) return true;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    pollfd fds[3];
    nfds_t count = 0;
    if (input_ >= 0) fds[count++] = pollfd{input_, POLLOUT, 0};
    if (output_fd_ >= 0) fds[count++] = pollfd{output_fd_, POLLIN, 0};
    if (error_fd_ >= 0) fds[count++] = pollfd{error_fd_, POLLIN, 0};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    // With every pipe closed only the exit is awaited; look at it every few milliseconds.
    int wait = int(left < 0 ? 0 : (count == 0 && left > 10 ? 10 : left));
    int ready = count ? ::poll(fds, count, wait) : (::poll(nullptr, 0, wait), 0);
    if (ready > 0) {
      // A helper that exits before reading all of its input must not end this program.
      struct sigaction ignore {
      }, previous{};
      ignore.sa_handler = SIG_IGN;
      ::sigaction(SIGPIPE, &ignore, &previous);
      for (nfds_t i = 0; i < count; ++i) {
        if (!fds[i].revents) continue;
        if (fds[i].fd == input_) {
          ssize_t n = ::write(input_, pending_.data() + fed_, pending_.size() - fed_);
          if (n > 0) fed_ += std::size_t(n);
          // A full pipe (EAGAIN) keeps the rest for a later pass: if 65,536 of 100,000 bytes were
          // taken, fed_ marks where the other 34,464 begin.
          if ((n < 0 && errno != EAGAIN && errno != EINTR) || fed_ == pending_.size()) CloseInput();
        } else if (fds[i].fd == output_fd_) {
          Drain(output_fd_, &output_);
        } else if (fds[i].fd == error_fd_) {
          Drain(error_fd_, &errorOutput_);
        }
      }
      ::sigaction(SIGPIPE, &previous, nullptr);
    }
    int status = 0;
    pid_t reaped = ::waitpid(pid_, &status, WNOHANG);
    if (reaped == pid_) {
      // The helper may have written between the poll and its exit, so the pipes are read once more
      // before its end is reported.
      if (output_fd_ >= 0) Drain(output_fd_, &output_);
      if (error_fd_ >= 0) Drain(error_fd_, &errorOutput_);
      exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      // Once reaped, the pid may be given to another process; clearing it keeps Kill from
      // signalling a stranger and makes further Poll calls return true.
      pid_ = -1;
      CloseInput();
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
  }
}

// Asks the whole group to end with SIGTERM, checks every 10 ms for up to a second, then uses
// SIGKILL, which cannot be caught, so the blocking wait can finish.
void Child::Kill() {
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  int status = 0;
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(-pid_, SIGKILL);
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    ::poll(nullptr, 0, 10);
  }
  // What the group left behind gets no second chance either.
  ::kill(-pid_, SIGKILL);
  if (output_fd_ >= 0) Drain(output_fd_, &output_);
  if (error_fd_ >= 0) Drain(error_fd_, &errorOutput_);
  pid_ = -1;
  // A killed helper reports -1 even if it answered SIGTERM with a normal exit; output it had
  // already written is kept.
  exitStatus_ = -1;
  CloseInput();
}

}  // namespace process
