// Test support: a fresh temporary working directory, files written into it, and the program
// run there as a child process with its standard output, standard error and exit status.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace obr::testing {

class WorkDir {
 public:
  WorkDir();  // a new empty directory under the system's temporary directory
  ~WorkDir();
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& content) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  void make_directory(const std::string& name) const;

 private:
  std::string path_;
};

struct RunResult {
  int exit_status = -1;  // the exit code, or -1 when the child did not exit normally
  int killed_by = 0;     // the signal that ended the child, or 0
  std::string standard_output;
  std::string standard_error;
};

// The program under test: OBR_PROGRAM from the environment, set by CTest to build/obr.
std::string program_path();

// What the child's environment lacks or limits, as a batch scheduler or a shell may set it.
struct ChildSetup {
  int open_file_limit = 0;             // RLIMIT_NOFILE, when > 0
  long long address_space_limit = 0;   // RLIMIT_AS in bytes, when > 0
  long long file_size_limit = 0;       // RLIMIT_FSIZE in bytes, when > 0, with SIGXFSZ ignored
  std::vector<int> closed_standard{};  // of descriptors 0, 1 and 2, those closed at the start
  unsigned timeout_seconds = 0;        // when > 0, the child is killed after this long
  std::vector<int> default_signals{};  // set to their default, after the file size limit's
  std::vector<int> ignored_signals{};  // set to be ignored, as a parent may leave them
  std::vector<int> blocked_signals{};  // blocked, as a parent may leave them across exec
  // Of descriptors 1 and 2, those given the write end of a pipe whose reader is gone.
  std::vector<int> broken_pipe_standard{};
};

// Runs argv[0] (with its arguments) in `directory`. `prefix` is put before the program, for
// instance {"strace", "-e", "inject=..."}; `open_file_limit` > 0 sets RLIMIT_NOFILE first.
RunResult run_in(const std::string& directory, const std::vector<std::string>& command,
                 int open_file_limit = 0);
RunResult run_in(const std::string& directory, const std::vector<std::string>& command,
                 const ChildSetup& setup);

// A child process started as run_in starts it, in a process group of its own, for a test
// that works with it while it runs. However the test ends, the group is killed and the child
// reaped.
class RunningProgram {
 public:
  RunningProgram(const std::string& directory, const std::vector<std::string>& command,
                 const ChildSetup& setup = {});
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  pid_t pid() const { return child_; }
  // Reads standard error until `text` has come (or the child closed it); finish() returns
  // what was read here too.
  void read_error_until(const std::string& text);
  // Reads standard output and standard error to their ends and waits for the child.
  RunResult finish();

 private:
  pid_t child_ = -1;
  pid_t group_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string error_read_;
};

// Runs the program under test in `directory`.
RunResult run_program(const std::string& directory);

// The first line of a diagnostic's output: "kestro: severe (N): ..." when present.
std::string diagnostic_line_of(const std::string& standard_error);

}  // namespace obr::testing
