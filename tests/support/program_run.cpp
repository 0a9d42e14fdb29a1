// Child processes and temporary directories for the tests that run the whole program.
#include "support/program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace obr::testing {

namespace {

std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      return text;
    }
  }
}

}  // namespace

WorkDir::WorkDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "obr-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

WorkDir::~WorkDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void WorkDir::write(const std::string& name, const std::string& content) const {
  std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + name);
}

std::string WorkDir::read(const std::string& name) const {
  std::ifstream in(file(name), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WorkDir::exists(const std::string& name) const {
  struct stat status;
  return ::lstat(file(name).c_str(), &status) == 0;
}

void WorkDir::make_directory(const std::string& name) const {
  std::filesystem::create_directories(file(name));
}

std::string program_path() {
  const char* path = std::getenv("OBR_PROGRAM");
  return path != nullptr ? std::string(path) : std::string("build/obr");
}

namespace {

void set_limit(int resource, long long value) {
  if (value <= 0) return;
  struct rlimit limit = {static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
  ::setrlimit(resource, &limit);
}

}  // namespace

RunResult run_in(const std::string& directory, const std::vector<std::string>& command,
                 int open_file_limit) {
  return run_in(directory, command, ChildSetup{.open_file_limit = open_file_limit});
}

RunResult run_in(const std::string& directory, const std::vector<std::string>& command,
                 const ChildSetup& setup) {
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::dup2(out_pipe[1], STDOUT_FILENO);
    ::dup2(err_pipe[1], STDERR_FILENO);
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    int null_input = ::open("/dev/null", O_RDONLY);
    if (null_input >= 0) ::dup2(null_input, STDIN_FILENO);
    // The child gets only the three standard streams, as a user's shell gives it.
    ::close_range(3, ~0U, 0);
    if (::chdir(directory.c_str()) != 0) ::_exit(127);
    set_limit(RLIMIT_NOFILE, setup.open_file_limit);
    set_limit(RLIMIT_AS, setup.address_space_limit);
    set_limit(RLIMIT_FSIZE, setup.file_size_limit);
    // Ignored, the signal lets the write that passes the limit fail instead of ending the
    // process; the disposition stays so across exec.
    if (setup.file_size_limit > 0) ::signal(SIGXFSZ, SIG_IGN);
    for (int fd : setup.closed_standard) ::close(fd);
    // A pending alarm survives exec and ends a program that hangs.
    if (setup.timeout_seconds > 0) ::alarm(setup.timeout_seconds);
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  RunResult result;
  // The outputs are small; reading one to its end before the other cannot block the child.
  result.standard_error = read_all(err_pipe[0]);
  result.standard_output = read_all(out_pipe[0]);
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

RunResult run_program(const std::string& directory) {
  std::string program = std::filesystem::absolute(program_path()).string();
  return run_in(directory, {program});
}

std::string diagnostic_line_of(const std::string& standard_error) {
  std::istringstream lines(standard_error);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("kestro: severe (", 0) == 0) return line;
  }
  return std::string();
}

}  // namespace obr::testing
