// Child processes and temporary directories for the tests that run the whole program.
#include "support/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace obr::testing {

namespace {

// Appends what the non-blocking descriptor holds now; false at its end.
bool read_available(int fd, std::string& text) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    // Reading goes on until the pipe is empty, so one call may append many buffers.
    if (got > 0) {
      text.append(buffer, static_cast<size_t>(got));
    } else if (got == 0) {
      return false;
    } else if (errno != EINTR) {
      // EAGAIN means empty for now but still open. Any other error counts as the end, so finish()
      // stops polling the descriptor.
      return errno == EAGAIN;
    }
  }
}

}  // namespace

WorkDir::WorkDir() {
  // mkdtemp replaces the six X in place, so it needs a string of our own, and the path is known
  // only after the call.
  std::string pattern = (std::filesystem::temp_directory_path() / "obr-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

WorkDir::~WorkDir() {
  // With an error code, remove_all reports a failed removal there instead of throwing a filesystem
  // error out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void WorkDir::write(const std::string& name, const std::string& content) const {
  std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + name);
}

std::string WorkDir::read(const std::string& name) const {
  // A file that cannot be opened reads as an empty string; exists() tells a missing file from an
  // empty one.
  std::ifstream in(file(name), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WorkDir::exists(const std::string& name) const {
  struct stat status;
  // lstat does not follow links, so a symbolic link counts as existing even when its target is
  // gone.
  return ::lstat(file(name).c_str(), &status) == 0;
}

void WorkDir::make_directory(const std::string& name) const {
  std::filesystem::create_directories(file(name));
}

std::string program_path() {
  const char* path = std::getenv("OBR_PROGRAM");
  // The fallback is relative to the current directory, which is why run_program() makes the path
  // absolute before the child changes directory.
  return path != nullptr ? std::string(path) : std::string("build/obr");
}

namespace {

void set_limit(int resource, long long value) {
  // Zero or less leaves the inherited limit as it is. Otherwise the soft and the hard limit are
  // both set, so that an ordinary process cannot raise it again.
  if (value <= 0) return;
  struct rlimit limit = {static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
  ::setrlimit(resource, &limit);
}

}  // namespace

RunResult run_in(const std::string& directory, const std::vector<std::string>& command,
                 int open_file_limit) {
  return run_in(directory, command, ChildSetup{.open_file_limit = open_file_limit});
}

namespace {

void set_disposition(int signal_number, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
}

}  // namespace

RunningProgram::RunningProgram(const std::string& directory,
                               const std::vector<std::string>& command, const ChildSetup& setup) {
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  child_ = ::fork();
  if (child_ < 0) throw std::runtime_error("fork failed");
  if (child_ == 0) {
    ::setpgid(0, 0);
    ::dup2(out_pipe[1], STDOUT_FILENO);
    ::dup2(err_pipe[1], STDERR_FILENO);
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    // Standard input is at its end from the first read, so the child cannot wait for a terminal.
    int null_input = ::open("/dev/null", O_RDONLY);
    if (null_input >= 0) ::dup2(null_input, STDIN_FILENO);
    // With the read end closed, a write to the descriptor raises SIGPIPE, or fails with EPIPE
    // where that signal is ignored.
    for (int fd : setup.broken_pipe_standard) {
      int broken[2];
      if (::pipe(broken) != 0) ::_exit(127);
      ::close(broken[0]);
      ::dup2(broken[1], fd);
    }
    // The child gets only the three standard streams, as a user's shell gives it.
    ::close_range(3, ~0U, 0);
    if (::chdir(directory.c_str()) != 0) ::_exit(127);
    // The limits come after the opens and pipes above, which a low descriptor limit could make
    // fail; they stay in force across exec.
    set_limit(RLIMIT_NOFILE, setup.open_file_limit);
    set_limit(RLIMIT_AS, setup.address_space_limit);
    set_limit(RLIMIT_FSIZE, setup.file_size_limit);
    // Ignored, the signal lets the write that passes the limit fail instead of ending the
    // process; the disposition stays so across exec.
    if (setup.file_size_limit > 0) ::signal(SIGXFSZ, SIG_IGN);
    // Defaults first, then ignored: a signal in both lists ends up ignored, and SIGXFSZ in the
    // first list undoes the setting above.
    for (int signal_number : setup.default_signals) set_disposition(signal_number, SIG_DFL);
    for (int signal_number : setup.ignored_signals) set_disposition(signal_number, SIG_IGN);
    sigset_t blocked;
    ::sigemptyset(&blocked);
    for (int signal_number : setup.blocked_signals) ::sigaddset(&blocked, signal_number);
    ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
    // Closed only after the last open and pipe, which would otherwise take the freed numbers.
    for (int fd : setup.closed_standard) ::close(fd);
    // A pending alarm survives exec and ends a program that hangs.
    if (setup.timeout_seconds > 0) ::alarm(setup.timeout_seconds);
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    // execvp finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  // Set here too, so that the group exists whichever of the two runs first.
  ::setpgid(child_, child_);
  // Kept apart from child_, which finish() resets, so the destructor can still kill processes the
  // child left in the group.
  group_ = child_;
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  // The write ends are closed in the parent by now; while it held them, reading could never reach
  // an end.
  out_ = out_pipe[0];
  err_ = err_pipe[0];
}

RunningProgram::~RunningProgram() {
  if (out_ >= 0) ::close(out_);
  if (err_ >= 0) ::close(err_);
  // The group holds what the child started too, should the child have left it behind.
  if (group_ > 0) ::kill(-group_, SIGKILL);
  if (child_ <= 0) return;
  ::kill(child_, SIGKILL);
  int status = 0;
  // Waiting after the kill reaps the child, so no zombie is left; an interrupted wait is repeated.
  while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
  }
}

void RunningProgram::read_error_until(const std::string& text) {
  char buffer[4096];
  // The whole text so far is searched, so a match split over two reads is found, and one already
  // read returns at once. The reads block, so this belongs before finish(), which closes the pipe.
  while (error_read_.find(text) == std::string::npos) {
    const ssize_t got = ::read(err_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // At the end of the stream or on an error it returns without the text; the caller has to check
    // for it.
    if (got <= 0) return;
    error_read_.append(buffer, static_cast<size_t>(got));
  }
}

RunResult RunningProgram::finish() {
  RunResult result;
  result.standard_error = std::move(error_read_);
  // Read as they come until the child ends, then what is left: a process the child left
  // behind may hold the pipes open after it.
  const int ended = static_cast<int>(::syscall(SYS_pidfd_open, child_, 0));
  // The descriptor becomes readable when the child ends, so one poll can watch for that along with
  // both pipes.
  if (ended < 0) throw std::runtime_error("pidfd_open failed");
  ::fcntl(out_, F_SETFL, O_NONBLOCK);
  ::fcntl(err_, F_SETFL, O_NONBLOCK);
  bool out_open = true;
  bool err_open = true;
  for (bool child_ended = false; !child_ended && (out_open || err_open);) {
    // poll skips negative descriptors. A pipe at its end would otherwise report a hangup each time
    // and keep the loop spinning.
    struct pollfd wait[3] = {
        {out_open ? out_ : -1, POLLIN, 0}, {err_open ? err_ : -1, POLLIN, 0}, {ended, POLLIN, 0}};
    // A failed poll, such as an interrupted one, leaves no results to use, so it is repeated.
    if (::poll(wait, 3, -1) < 0) continue;
    child_ended = wait[2].revents != 0;
    if (wait[0].revents != 0) out_open = read_available(out_, result.standard_output);
    if (wait[1].revents != 0) err_open = read_available(err_, result.standard_error);
  }
  // What the child wrote just before ending may still be in the pipes. These reads stop when a
  // pipe is empty, so they do not wait for another process that holds it open.
  if (out_open) read_available(out_, result.standard_output);
  if (err_open) read_available(err_, result.standard_error);
  ::close(ended);
  ::close(out_);
  ::close(err_);
  // The destructor must not close these again, as the numbers may belong to other files by then.
  out_ = err_ = -1;
  int status = 0;
  while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
  }
  // Once reaped, the process number may be used anew, so the destructor must not signal it.
  child_ = -1;
  // An exit with code 59 gives 59 and 0; an end by SIGKILL gives -1 and 9.
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.killed_by = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return result;
}

RunResult run_in(const std::string& directory, const std::vector<std::string>& command,
                 const ChildSetup& setup) {
  // The temporary is destroyed after finish() returns, which kills whatever the command left
  // running in its group.
  return RunningProgram(directory, command, setup).finish();
}

RunResult run_program(const std::string& directory) {
  std::string program = std::filesystem::absolute(program_path()).string();
  return run_in(directory, {program});
}

std::string diagnostic_line_of(const std::string& standard_error) {
  std::istringstream lines(standard_error);
  std::string line;
  while (std::getline(lines, line)) {
    // Searching backwards from position 0 can match only at the start of the line, so the words
    // further inside a line do not count.
    if (line.rfind("kestro: severe (", 0) == 0) return line;
  }
  return std::string();
}

}  // namespace obr::testing
