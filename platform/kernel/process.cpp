// Helper programs run with posix_spawn: an argument vector, pipes for input and output.
#include <platform/process.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace process {
namespace {

// Writes the input and reads the output together, so that neither pipe can fill up
// and stall the two programs.
void Exchange(int inputFd, int outputFd, const std::string& input, std::string* output) {
  std::size_t written = 0;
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
          outputFd = -1;
        } else if (output->size() < (1u << 20)) {
          output->append(buffer, std::size_t(n));
        }
      }
    }
  }
}

}  // namespace

bool InPath(const std::string& name) {
  if (name.empty()) return false;
  if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::string directories = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= directories.size()) {
    std::size_t end = directories.find(':', start);
    std::string directory =
        directories.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string full = (directory.empty() ? "." : directory) + "/" + name;
    struct stat info;
    if (::stat(full.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(full.c_str(), X_OK) == 0)
      return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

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
  posix_spawn_file_actions_adddup2(&actions, inputPipe[0], 0);
  if (keepOutput) posix_spawn_file_actions_adddup2(&actions, outputPipe[1], 1);
  else posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> arguments;
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  pid_t child = 0;
  int spawned = ::posix_spawnp(&child, arguments[0], &actions, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(inputPipe[0]);
  if (keepOutput) ::close(outputPipe[1]);
  if (spawned != 0) {
    ::close(inputPipe[1]);
    if (keepOutput) ::close(outputPipe[0]);
    outcome.error = "The program " + argv[0] + " could not be started.";
    return outcome;
  }
  outcome.started = true;
  // A helper that exits before reading all of its input must not end this program.
  struct sigaction ignore{}, previous{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  Exchange(inputPipe[1], keepOutput ? outputPipe[0] : -1, input, &outcome.output);
  ::sigaction(SIGPIPE, &previous, nullptr);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
  if (WIFEXITED(status)) outcome.exitStatus = WEXITSTATUS(status);
  if (outcome.exitStatus != 0)
    outcome.error = outcome.exitStatus < 0
                        ? "The program " + argv[0] + " was stopped by a signal."
                        : "The program " + argv[0] + " failed (exit status " +
                              std::to_string(outcome.exitStatus) + ").";
  return outcome;
}

}  // namespace process
