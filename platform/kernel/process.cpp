// SPDX-License-Identifier: MIT
// Processes: one table of the system calls that tests can fail, the children this program
// must end when it is ended, and the ways a child is started (a helper program, the
// pager, a worker of a pool, a background worker).
#include <platform/kernel/kernel_testing.h>
#include <platform/kernel/process.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// POSIX leaves this declaration to the program; both spawns pass it on, so helpers inherit the
// current environment.
extern char** environ;

namespace process {
namespace {

// Sanitizers reserve terabytes of address space in every process of ours: a forked
// worker under an address-space limit could not allocate at all.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// ---- The system calls, through a table that tests can fail -----------------------

int failForkCountdown = 0;
int failForkError = 0;
int interruptWaitCountdown = 0;

bool Due(int* countdown) { return *countdown > 0 && --*countdown == 0; }

pid_t ForkOrFail() {
  if (Due(&failForkCountdown)) {
    errno = failForkError;
    return -1;
  }
  return ::fork();
}

pid_t WaitOrInterrupt(pid_t pid, int* status, int options) {
  if (Due(&interruptWaitCountdown)) {
    errno = EINTR;
    return -1;
  }
  return ::waitpid(pid, status, options);
}

struct SystemCalls {
  pid_t (*fork)();
  pid_t (*waitpid)(pid_t, int*, int);
  ssize_t (*write)(int, const void*, std::size_t);
  ssize_t (*read)(int, void*, std::size_t);
};
constexpr SystemCalls kSystem{ForkOrFail, WaitOrInterrupt, ::write, ::read};

// The one EINTR policy: a call a signal interrupted is made again.
template <class Call>
auto Retry(Call call) {
  decltype(call()) result;
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result;
}

// Makes the child wait for `pid`'s state without blocking: the pid when it has ended.
pid_t Reap(pid_t pid, int* status, bool block) {
  return Retry([&] { return kSystem.waitpid(pid, status, block ? 0 : WNOHANG); });
}

int StatusOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// ---- The children ended with this program -----------------------------------------

// A fixed table, so that a signal handler can walk it: a pid, whether the whole group is
// meant, and the signal that ends it.
struct Ended {
  std::atomic<int> pid{0};
  std::atomic<int> signal{0};
  std::atomic<bool> group{false};
};
constexpr int kMostEnded = 64;
Ended gEnded[kMostEnded];

void EndAll() {
  for (Ended& ended : gEnded) {
    int pid = ended.pid.load();
    if (pid <= 0) continue;
    // The leader too: a group not formed yet has no members to signal.
    if (ended.group.load()) ::kill(-pid, ended.signal.load());
    ::kill(pid, ended.signal.load());
  }
}

constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
struct sigaction gPrevious[NSIG];

// Ends the children, then hands the signal to what this program had before: its own
// handler, or the default action, which takes effect once this handler returns.
void OnEndingSignal(int signal) {
  int savedErrno = errno;
  EndAll();
  ::sigaction(signal, &gPrevious[signal], nullptr);
  ::raise(signal);
  errno = savedErrno;
}

// Installed with the first child that must end with this program, over the handlers
// the program has by then; a signal the program ignores stays ignored.
void EndChildrenOnSignals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int signal : kEndingSignals) {
    struct sigaction previous {};
    if (::sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    gPrevious[signal] = previous;
    struct sigaction ours {};
    ours.sa_handler = OnEndingSignal;
    sigemptyset(&ours.sa_mask);
    ::sigaction(signal, &ours, nullptr);
  }
}

void Track(int pid, bool group, int signal) {
  EndChildrenOnSignals();
  for (Ended& ended : gEnded) {
    int free = 0;
    if (ended.pid.load() != 0) continue;
    ended.group = group;
    ended.signal = signal;
    if (ended.pid.compare_exchange_strong(free, pid)) return;
  }
}

void Untrack(int pid) {
  for (Ended& ended : gEnded) {
    int mine = pid;
    ended.pid.compare_exchange_strong(mine, 0);
  }
}

// A forked process has no children yet: the table it inherited names its parent's.
void ForgetTracked() {
  for (Ended& ended : gEnded) ended.pid = 0;
}

// The children started in the background are reaped when they are next looked at, so
// that a pid in the table is never one that was reused.
std::vector<int>& BackgroundChildren() {
  static std::vector<int> children;
  return children;
}

void ReapBackgroundChildren() {
  std::erase_if(BackgroundChildren(), [](int pid) {
    int status = 0;
    if (Reap(pid, &status, false) == 0) return false;
    Untrack(pid);
    return true;
  });
}

// ---- Starting a program ------------------------------------------------------------

struct Launch {
  std::string program;  // a full path
  std::vector<std::string> argv;
  std::vector<std::string> environment;     // added to this program's, replacing a name's
  int input = -1, output = -1, error = -1;  // -1: /dev/null
  bool ownGroup = false;
  Limits limits;
  int deathSignal = SIGKILL;  // what it is sent should this program die
};

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& added) {
  std::vector<std::string> entries(added);
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    std::string_view name = text.substr(0, text.find('='));
    bool replaced = false;
    for (const std::string& own : added)
      replaced = replaced || (own.size() > name.size() && own.compare(0, name.size(), name) == 0 &&
                              own[name.size()] == '=');
    if (!replaced) entries.emplace_back(text);
  }
  return entries;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

void SetLimits(const Limits& limits, bool exact) {
  if (limits.addressSpace && (exact || !kSanitized)) {
    rlimit space{limits.addressSpace, limits.addressSpace};
    ::setrlimit(RLIMIT_AS, &space);
  }
  // Processor time as well as the clock: it holds even when nobody watches the clock. It
  // is twice the clock's, so that a watcher's clock always comes first.
  if (limits.seconds > 0) {
    rlimit processor{2 * rlim_t(limits.seconds) + 1, 2 * rlim_t(limits.seconds) + 2};
    ::setrlimit(RLIMIT_CPU, &processor);
  }
}

void DefaultSignals() {
  for (int signal = 1; signal < NSIG; ++signal)
    if (signal != SIGKILL && signal != SIGSTOP) std::signal(signal, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Puts `from` (or /dev/null) on standard stream `stream` in the child.
void Connect(int from, int stream, int nothing) {
  int source = from >= 0 ? from : nothing;
  if (source == stream)
    ::fcntl(stream, F_SETFD, 0);
  else
    ::dup2(source, stream);
}

// Forks and runs the program; its pid, or -1 with errno saying why. The child does only
// what is safe between fork and exec, and tells the parent through a pipe why its exec
// failed.
int LaunchChild(const Launch& launch) {
  std::vector<std::string> argv = launch.argv;
  std::vector<std::string> environment = EnvironmentWith(launch.environment);
  std::vector<char*> arguments = Pointers(argv);
  std::vector<char*> variables = Pointers(environment);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return -1;
  int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  pid_t parent = ::getpid();
  std::fflush(nullptr);
  pid_t pid = kSystem.fork();
  if (pid == 0) {
    ::close(report[0]);
    if (launch.ownGroup) ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, launch.deathSignal);
    if (::getppid() != parent) ::_exit(127);
    SetLimits(launch.limits, true);
    DefaultSignals();
    Connect(launch.input, STDIN_FILENO, nothing);
    Connect(launch.output, STDOUT_FILENO, nothing);
    Connect(launch.error, STDERR_FILENO, nothing);
    ::execve(launch.program.c_str(), arguments.data(), variables.data());
    int error = errno;
    Retry([&] { return kSystem.write(report[1], &error, sizeof error); });
    ::_exit(127);
  }
  int forkError = errno;
  ::close(report[1]);
  if (nothing >= 0) ::close(nothing);
  if (pid < 0) {
    ::close(report[0]);
    errno = forkError;
    return -1;
  }
  // Also here, so that the group exists before anything signals it.
  if (launch.ownGroup) ::setpgid(pid, pid);
  int execError = 0;
  ssize_t got = Retry([&] { return kSystem.read(report[0], &execError, sizeof execError); });
  ::close(report[0]);
  if (got == ssize_t(sizeof execError)) {
    int status = 0;
    Reap(pid, &status, true);
    errno = execError;
    return -1;
  }
  return pid;
}

std::string NameOf(const std::string& program) { return program.substr(program.rfind('/') + 1); }

void SetNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The most of a child's output that is kept; what comes past it is read and dropped, so
// that the child is not held up, and the output is marked as cut.
constexpr std::size_t kMostOutput = std::size_t{64} << 20;

// Reads what is there; closes the pipe at its end.
void Drain(int& fd, std::string* into, bool* cut) {
  char buffer[65536];
  for (;;) {
    ssize_t n = Retry([&] { return kSystem.read(fd, buffer, sizeof buffer); });
    if (n > 0) {
      if (into->size() + std::size_t(n) <= kMostOutput)
        into->append(buffer, std::size_t(n));
      else
        *cut = true;
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) CloseFd(fd);
    return;
  }
}

// A helper that exits before reading all of its input must not end this program.
class IgnoringBrokenPipes {
 public:
  IgnoringBrokenPipes() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous_);
  }
  ~IgnoringBrokenPipes() { ::sigaction(SIGPIPE, &previous_, nullptr); }
  IgnoringBrokenPipes(const IgnoringBrokenPipes&) = delete;
  IgnoringBrokenPipes& operator=(const IgnoringBrokenPipes&) = delete;

 private:
  struct sigaction previous_ {};
};

}  // namespace

// ---- Programs ------------------------------------------------------------------------

std::vector<std::string> PathFolders() {
  const char* path = std::getenv("PATH");
  std::string list = path ? path : "/usr/bin:/bin";
  std::vector<std::string> folders;
  for (std::size_t start = 0; start <= list.size();) {
    std::size_t end = std::min(list.find(':', start), list.size());
    if (end > start) folders.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return folders;
}

std::string FindProgram(const std::string& name) {
  if (name.empty()) return {};
  auto runnable = [](const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
  };
  if (name.find('/') != std::string::npos) return runnable(name) ? name : std::string();
  for (const std::string& folder : PathFolders()) {
    std::string full = folder + (folder.back() == '/' ? "" : "/") + name;
    if (runnable(full)) return full;
  }
  return {};
}

bool InPath(const std::string& name) { return !FindProgram(name).empty(); }

int WriteAll(int descriptor, const void* bytes, std::size_t count) {
  const char* next = static_cast<const char*>(bytes);
  while (count > 0) {
    ssize_t written = Retry([&] { return kSystem.write(descriptor, next, count); });
    if (written <= 0) return written < 0 ? errno : EIO;
    next += written;
    count -= std::size_t(written);
  }
  return 0;
}

int ReadAll(int descriptor, std::string* into) {
  char buffer[65536];
  for (;;) {
    ssize_t got = Retry([&] { return kSystem.read(descriptor, buffer, sizeof buffer); });
    if (got == 0) return 0;
    if (got < 0) return errno;
    into->append(buffer, std::size_t(got));
  }
}

int Wait(int pid) {
  int status = 0;
  if (pid <= 0 || Reap(pid, &status, true) != pid) return -1;
  return StatusOf(status);
}

void EndChildren() { EndAll(); }

// ---- Run and Child ---------------------------------------------------------------------

Outcome Run(const std::vector<std::string>& argv, const std::string& input, bool keepOutput) {
  return Run(Command{argv, {}, {}}, input, keepOutput);
}

Outcome Run(const Command& command, const std::string& input, bool keepOutput) {
  Outcome outcome;
  if (command.argv.empty()) return outcome;
  const std::string name = NameOf(command.argv[0]);
  Child child;
  if (!child.Start(command, input, keepOutput, false)) {
    outcome.error = child.Error();
    return outcome;
  }
  outcome.started = true;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(command.limits.seconds);
  while (!child.Poll(100)) {
    if (command.limits.seconds > 0 && Clock::now() >= deadline) {
      child.Kill();
      outcome.timedOut = true;
      outcome.error = name + " took longer than " + std::to_string(command.limits.seconds) + " s";
      return outcome;
    }
  }
  outcome.exitStatus = child.ExitStatus();
  if (child.OutputCut()) {
    outcome.error = name + " wrote more than " + std::to_string(kMostOutput >> 20) + " MB";
    return outcome;
  }
  if (keepOutput) outcome.output = child.Output();
  if (outcome.exitStatus != 0)
    outcome.error = outcome.exitStatus < 0 ? "The program " + name + " was stopped by a signal."
                                           : "The program " + name + " failed (exit status " +
                                                 std::to_string(outcome.exitStatus) + ").";
  return outcome;
}

Child::~Child() {
  if (pid_ > 0) Kill();
  CloseInput();
  CloseFd(output_fd_);
  CloseFd(error_fd_);
}

void Child::CloseInput() { CloseFd(input_); }

bool Child::Start(const std::vector<std::string>& argv, std::string input, Limits limits) {
  return Start(Command{argv, {}, limits}, std::move(input));
}

bool Child::Start(const Command& command, std::string input, bool keepOutput, bool keepErrors) {
  const std::vector<std::string>& argv = command.argv;
  if (argv.empty() || pid_ > 0) return false;
  std::string program = FindProgram(argv[0]);
  if (program.empty()) {
    error_ = "The program " + argv[0] + " was not found.";
    return false;
  }
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  auto closeAll = [&] {
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
      if (fd >= 0) ::close(fd);
  };
  if (::pipe2(in, O_CLOEXEC) != 0 || (keepOutput && ::pipe2(out, O_CLOEXEC) != 0) ||
      (keepErrors && ::pipe2(err, O_CLOEXEC) != 0)) {
    error_ = "The program " + argv[0] + " could not be started: " + std::strerror(errno) + ".";
    closeAll();
    return false;
  }
  Launch launch{program, argv, command.environment, in[0],  out[1],
                err[1],  true, command.limits,      SIGKILL};
  int pid = LaunchChild(launch);
  int launchError = errno;
  CloseFd(in[0]);
  CloseFd(out[1]);
  CloseFd(err[1]);
  if (pid < 0) {
    closeAll();
    error_ =
        "The program " + argv[0] + " could not be started: " + std::strerror(launchError) + ".";
    return false;
  }
  Track(pid, true, SIGKILL);
  pid_ = pid;
  bounded_ = command.limits.seconds > 0 || command.limits.addressSpace > 0;
  input_ = in[1];
  output_fd_ = out[0];
  error_fd_ = err[0];
  for (int fd : {input_, output_fd_, error_fd_})
    if (fd >= 0) SetNonBlocking(fd);
  pending_ = std::move(input);
  fed_ = 0;
  if (pending_.empty()) CloseInput();
  return true;
}

void Child::Reaped(int status) {
  if (output_fd_ >= 0) Drain(output_fd_, &output_, &outputCut_);
  if (error_fd_ >= 0) Drain(error_fd_, &errorOutput_, &errorCut_);
  exitStatus_ = StatusOf(status);
  // A bounded helper's group goes with it: nothing it started works on unwatched. (The
  // group's id is not given to another while a member is left.)
  if (bounded_) ::kill(-pid_, SIGKILL);
  Untrack(pid_);
  pid_ = -1;
  CloseInput();
}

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
      IgnoringBrokenPipes ignoring;
      for (nfds_t i = 0; i < count; ++i) {
        if (!fds[i].revents) continue;
        if (fds[i].fd == input_) {
          ssize_t n = Retry([&] {
            return kSystem.write(input_, pending_.data() + fed_, pending_.size() - fed_);
          });
          if (n > 0) fed_ += std::size_t(n);
          if ((n < 0 && errno != EAGAIN) || fed_ == pending_.size()) CloseInput();
        } else if (fds[i].fd == output_fd_) {
          Drain(output_fd_, &output_, &outputCut_);
        } else if (fds[i].fd == error_fd_) {
          Drain(error_fd_, &errorOutput_, &errorCut_);
        }
      }
    }
    int status = 0;
    if (Reap(pid_, &status, false) == pid_) {
      Reaped(status);
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
  }
}

void Child::Kill() {
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  int status = 0;
  while (Reap(pid_, &status, false) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(-pid_, SIGKILL);
      Reap(pid_, &status, true);
      break;
    }
    ::poll(nullptr, 0, 10);
  }
  // What the group left behind gets no second chance either.
  ::kill(-pid_, SIGKILL);
  Reaped(status);
  exitStatus_ = -1;
}

// ---- The pager -------------------------------------------------------------------------

namespace {

// The keys that interrupt are the pager's while it runs: this program waits for it.
struct sigaction gPagerInterrupt {
}, gPagerQuit{};

}  // namespace

Pager::~Pager() {
  if (pid_ > 0) Finish();
}

bool Pager::Start(const std::string& command, const std::vector<std::string>& environment) {
  if (pid_ > 0) return false;
  int in[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return false;
  Launch launch{"/bin/sh",     {"sh", "-c", command}, environment, in[0],
                STDOUT_FILENO, STDERR_FILENO,         false,       {},
                SIGTERM};
  int pid = LaunchChild(launch);
  ::close(in[0]);
  if (pid < 0) {
    ::close(in[1]);
    return false;
  }
  Track(pid, false, SIGTERM);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGINT, &ignore, &gPagerInterrupt);
  ::sigaction(SIGQUIT, &ignore, &gPagerQuit);
  pid_ = pid;
  input_ = in[1];
  return true;
}

bool Pager::Write(const std::string& text) {
  if (input_ < 0) return false;
  IgnoringBrokenPipes ignoring;
  if (WriteAll(input_, text.data(), text.size()) == 0) return true;
  CloseFd(input_);
  return false;
}

int Pager::Finish() {
  if (pid_ <= 0) return -1;
  CloseFd(input_);
  int status = Wait(pid_);
  Untrack(pid_);
  pid_ = -1;
  ::sigaction(SIGINT, &gPagerInterrupt, nullptr);
  ::sigaction(SIGQUIT, &gPagerQuit, nullptr);
  return status;
}

// ---- Workers ---------------------------------------------------------------------------

namespace {
using SharedCount = std::atomic<std::size_t>;
static_assert(SharedCount::is_always_lock_free, "the count is shared between processes");
}  // namespace

SharedCounter::SharedCounter() {
  void* memory = ::mmap(nullptr, sizeof(SharedCount), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory != MAP_FAILED) shared_ = new (memory) SharedCount(0);
}

SharedCounter::~SharedCounter() {
  if (shared_) ::munmap(shared_, sizeof(SharedCount));
}

std::size_t SharedCounter::Next() {
  return shared_ ? static_cast<SharedCount*>(shared_)->fetch_add(1) : own_++;
}

std::size_t SharedCounter::Peek() const {
  return shared_ ? static_cast<SharedCount*>(shared_)->load() : own_;
}

Worker ForkWorker(const std::function<int(int output)>& work) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return {};
  pid_t parent = ::getpid();
  std::fflush(nullptr);
  pid_t pid = kSystem.fork();
  if (pid == 0) {
    ::close(ends[0]);
    ForgetTracked();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(1);
    int status = work(ends[1]);
    ::close(ends[1]);
    ::_exit(status);
  }
  ::close(ends[1]);
  if (pid < 0) {
    ::close(ends[0]);
    return {};
  }
  return {pid, ends[0]};
}

void ReadWorkers(std::vector<Worker>& workers,
                 const std::function<void(std::size_t worker, std::string_view bytes)>& take) {
  while (!ReadWorkersFor(workers, -1, take)) {
  }
}

bool ReadWorkersFor(std::vector<Worker>& workers, int milliseconds,
                    const std::function<void(std::size_t worker, std::string_view bytes)>& take) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  char chunk[65536];
  for (;;) {
    std::vector<pollfd> waiting;
    std::vector<std::size_t> owners;
    for (std::size_t w = 0; w < workers.size(); ++w)
      if (workers[w].output >= 0) {
        waiting.push_back({workers[w].output, POLLIN, 0});
        owners.push_back(w);
      }
    if (waiting.empty()) return true;
    int timeout = -1;
    if (milliseconds >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      timeout = int(std::max<std::chrono::milliseconds::rep>(0, left.count()));
    }
    int ready = ::poll(waiting.data(), waiting.size(), timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    if (ready == 0) return false;
    bool open = false;
    for (std::size_t k = 0; k < waiting.size(); ++k) {
      int& output = workers[owners[k]].output;
      if (waiting[k].revents) {
        ssize_t got = Retry([&] { return kSystem.read(output, chunk, sizeof chunk); });
        if (got > 0)
          take(owners[k], std::string_view(chunk, std::size_t(got)));
        else
          CloseFd(output);
      }
      open = open || output >= 0;
    }
    return !open;
  }
  for (Worker& worker : workers) CloseFd(worker.output);
  return true;
}

void EndWorkers(std::vector<Worker>& workers) {
  for (Worker& worker : workers)
    if (worker.pid > 0) ::kill(worker.pid, SIGKILL);
  for (Worker& worker : workers) {
    CloseFd(worker.output);
    if (worker.pid > 0) Wait(worker.pid);
    worker.pid = -1;
  }
}

bool StartInBackground(const Limits& limits, const std::function<void()>& work) {
  ReapBackgroundChildren();
  std::fflush(nullptr);
  pid_t pid = kSystem.fork();
  if (pid < 0) return false;
  if (pid > 0) {
    BackgroundChildren().push_back(pid);
    Track(pid, true, SIGKILL);
    return true;
  }
  ::setsid();
  ForgetTracked();
  DefaultSignals();
  int nothing = ::open("/dev/null", O_RDWR);
  for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    if (nothing >= 0) ::dup2(nothing, stream);
  if (nothing > STDERR_FILENO) ::close(nothing);
  sched_param idle{};
  if (::sched_setscheduler(0, SCHED_IDLE, &idle) != 0) ::setpriority(PRIO_PROCESS, 0, 10);
  SetLimits(limits, false);
  // The clock's limit, kept by the process itself: nothing else watches it. Its workers
  // die with it.
  if (limits.seconds > 0) ::alarm(unsigned(limits.seconds));
  work();
  ::_exit(0);
}

}  // namespace process

namespace platform_testing {
void FailNthFork(int countdown, int error) {
  process::failForkCountdown = countdown;
  process::failForkError = error;
}
void InterruptNthWait(int countdown) { process::interruptWaitCountdown = countdown; }
}  // namespace platform_testing
