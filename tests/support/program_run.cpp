// Child processes and temporary directories for the tests that run the whole program.
#include "support/program_run.h"

#include <fcntl.h>
#include <poll.h>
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

// Both pipes read to their ends as the child writes them, so that a large output on one
// cannot hold up the child while the other is read.
void read_both(int out_fd, std::string& out, int err_fd, std::string& err) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* texts[2] = {&out, &err};
  int open = 2;
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      char buffer[65536];
      const ssize_t got = ::read(fds[k].fd, buffer, sizeof buffer);
      if (got > 0) {
        texts[k]->append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        fds[k].fd = -1;
        --open;
      }
    }
  }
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
  read_both(out_pipe[0], result.standard_output, err_pipe[0], result.standard_error);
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
