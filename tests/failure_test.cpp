// Every failure provoked for real, the way it happens to users: build/obr runs in a fresh
// working directory, and the test checks the diagnostic lines, the exit status, that nothing
// went to standard output, and the files left behind. Failures that no file can cause are
// injected at the system-call level with strace. Each case is checked as well: `obr --check`
// in a second directory set up alike foretells the same lines and status, except for a
// failure that only a write shows, and leaves every file as it found it.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "support/data_set.h"
#include "support/program_run.h"
#include "textio/channels/line_output.h"

namespace obr::testing {
namespace {

std::vector<RawRecord> one_triple() {
  return {{2, 20, 45, 1, {{1, 2, 3, 4, 5}}},
          {0, 20, 45, 2, {{1, 2, 3, 4, 5}}},
          {1, 20, 45, 3, {{1, 2, 3, 4, 5}}}};
}

void good_data_set(const WorkDir& dir) {
  write_data_set(dir, one_triple(), std::vector<ShipLine>(3));
}

bool make_socket(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (fd < 0 || path.size() >= sizeof address.sun_path) return false;
  path.copy(address.sun_path, path.size());
  bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return bound;
}

bool have_command(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

struct Case {
  const char* what;
  std::function<void(const WorkDir&)> setup;
  int status;
  std::string diagnostic;   // after "kestro: severe (N): ", with DIR for the directory
  std::string description;  // the line before it, empty when there is none
  std::function<void(const WorkDir&)> check = [](const WorkDir&) {};
  std::vector<std::string> prefix = {};  // run the program under this command
  int open_file_limit = 0;
  bool only_a_write_shows = false;  // a check cannot foretell it, and ends with status 0
};

// Everything in a directory that a run could change: each entry's type, permissions, inode,
// link count, size, times of last modification and of last status change (which any write,
// cut, chmod or link moves) and, for a file, its content; the link's target for a link.
std::map<std::string, std::string> snapshot(const std::string& directory) {
  std::map<std::string, std::string> entries;
  std::vector<std::string> pending = {""};
  while (!pending.empty()) {
    const std::string relative = pending.back();
    pending.pop_back();
    const std::string path = directory + (relative.empty() ? "" : "/" + relative);
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0) continue;
    std::string state =
        std::to_string(status.st_mode) + " " + std::to_string(status.st_ino) + " " +
        std::to_string(status.st_nlink) + " " + std::to_string(status.st_size) + " " +
        std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec) + " " +
        std::to_string(status.st_ctim.tv_sec) + "." + std::to_string(status.st_ctim.tv_nsec);
    if (S_ISREG(status.st_mode)) {
      std::ifstream in(path, std::ios::binary);
      state += " " + std::string(std::istreambuf_iterator<char>(in), {});
    } else if (S_ISLNK(status.st_mode)) {
      state += " -> " + std::filesystem::read_symlink(path).string();
    } else if (S_ISDIR(status.st_mode)) {
      for (const auto& entry : std::filesystem::directory_iterator(path)) {
        pending.push_back((relative.empty() ? "" : relative + "/") +
                          entry.path().filename().string());
      }
    }
    entries[relative] = state;
  }
  return entries;
}

// The program's own lines, with DIR for the directory: strace's lines are left out.
std::string with_placeholder(const std::string& text, const std::string& dir) {
  std::string own;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
    if (text.compare(at, 8, "strace: ") != 0) own += text.substr(at, end - at);
    at = end;
  }
  for (size_t at = own.find(dir); at != std::string::npos; at = own.find(dir, at + 3)) {
    own.replace(at, dir.size(), "DIR");
  }
  return own;
}

// The case checked in a directory of its own, by `obr --check` there: the real run's lines and
// status, and no file made, changed or removed.
void check_case(const Case& c, const RunResult& real, const std::string& real_dir) {
  SCOPED_TRACE(std::string("--check: ") + c.what);
  WorkDir dir;
  c.setup(dir);
  std::vector<std::string> command = c.prefix;
  command.push_back(std::filesystem::absolute(program_path()).string());
  command.push_back("--check");
  const std::map<std::string, std::string> before = snapshot(dir.path());
  const RunResult checked = run_in(dir.path(), command, c.open_file_limit);
  EXPECT_TRUE(snapshot(dir.path()) == before) << "the check changed the directory";
  EXPECT_EQ(checked.standard_output, "");
  if (c.only_a_write_shows) {
    EXPECT_EQ(checked.exit_status, 0) << checked.standard_error;
    EXPECT_EQ(with_placeholder(checked.standard_error, dir.path()), "");
    return;
  }
  EXPECT_EQ(checked.exit_status, real.exit_status);
  EXPECT_EQ(with_placeholder(checked.standard_error, dir.path()),
            with_placeholder(real.standard_error, real_dir));
}

std::string with_directory(std::string text, const std::string& dir) {
  // The search goes on after the directory put in, which may itself hold the letters DIR.
  for (size_t at = text.find("DIR"); at != std::string::npos;
       at = text.find("DIR", at + dir.size())) {
    text.replace(at, 3, dir);
  }
  return text;
}

void run_case(const Case& c) {
  SCOPED_TRACE(c.what);
  WorkDir dir;
  c.setup(dir);
  std::vector<std::string> command = c.prefix;
  command.push_back(std::filesystem::absolute(program_path()).string());
  RunResult result = run_in(dir.path(), command, c.open_file_limit);
  EXPECT_EQ(result.exit_status, c.status) << result.standard_error;
  EXPECT_EQ(result.standard_output, "");
  check_case(c, result, dir.path());
  if (c.status == 0) {  // a failure that the program gets past
    c.check(dir);
    return;
  }
  const std::string line = "kestro: severe (" + std::to_string(c.status) +
                           "): " + with_directory(c.diagnostic, dir.path());
  EXPECT_EQ(diagnostic_line_of(result.standard_error), line) << result.standard_error;
  const std::string before = c.description.empty() ? "" : "kestro: " + c.description + "\n";
  const size_t at = result.standard_error.find(line);
  if (at != std::string::npos) {
    // strace may print its own lines first; the program's own output starts with ours.
    const std::string own = result.standard_error.substr(at - std::min(at, before.size()));
    if (!before.empty()) {
      EXPECT_EQ(own.substr(0, before.size()), before);
    }
    EXPECT_NE(own.find("\nkestro: call stack, innermost first:\n"), std::string::npos);
  }
  c.check(dir);
}

TEST(Failure, EachOpenAndReadEndsWithItsDiagnostic) {
  const Case cases[] = {
      {"no control file", [](const WorkDir&) {}, 24,
       "end-of-file during read, unit 1, file DIR/obr.inp", "",
       [](const WorkDir& d) { EXPECT_EQ(d.read("obr.inp"), ""); }},
      {"control file ends early", [](const WorkDir& d) { d.write("obr.inp", "abc de\n"); }, 24,
       "end-of-file during read, unit 1, file DIR/obr.inp", ""},
      {"control file value is no integer",
       [](const WorkDir& d) { d.write("obr.inp", "abc de\n7.5.1\n"); }, 59,
       "kavel I/O syntax error, unit 1, file DIR/obr.inp", ""},
      {"no corrected directory",
       [](const WorkDir& d) {
         good_data_set(d);
         std::filesystem::remove_all(d.file("corrected"));
         ::unlink(d.file("shipcr007.dat").c_str());
       },
       29, "file not found, unit 3, file DIR/corrected/abcde007.raw", "",
       [](const WorkDir& d) {
         EXPECT_FALSE(d.exists("corrected"));
         EXPECT_FALSE(d.exists("shipcr007.dat"));  // never opened
       }},
      // The output's open would create the missing ship track file through a link, or the
      // ship track file would be the output: refused before anything is created.
      {"output a dangling symbolic link to the missing ship track file",
       [](const WorkDir& d) {
         good_data_set(d);
         ::unlink(d.file("shipcr007.dat").c_str());
         ASSERT_EQ(::symlink("../shipcr007.dat", d.file(OUTPUT_FILE).c_str()), 0);
       },
       30, "open failure, unit 3, file DIR/corrected/abcde007.raw",
       "the file is in use as an input",
       [](const WorkDir& d) { EXPECT_FALSE(d.exists("shipcr007.dat")); }},
      {"ship track file a dangling symbolic link to the missing output",
       [](const WorkDir& d) {
         good_data_set(d);
         ::unlink(d.file("shipcr007.dat").c_str());
         ASSERT_EQ(::symlink(OUTPUT_FILE, d.file("shipcr007.dat").c_str()), 0);
       },
       30, "open failure, unit 3, file DIR/corrected/abcde007.raw",
       "the file is in use as an input",
       [](const WorkDir& d) { EXPECT_FALSE(d.exists(OUTPUT_FILE)); }},
      {"control file is a directory", [](const WorkDir& d) { d.make_directory("obr.inp"); }, 9,
       "permission to access file denied, unit 1, file DIR/obr.inp", ""},
      {"output file is a directory",
       [](const WorkDir& d) {
         good_data_set(d);
         d.make_directory("corrected/abcde007.raw");
       },
       9, "permission to access file denied, unit 3, file DIR/corrected/abcde007.raw", ""},
      {"raw record file is a socket",
       [](const WorkDir& d) {
         good_data_set(d);
         ::unlink(d.file("abcde007.raw").c_str());
         ASSERT_TRUE(make_socket(d.file("abcde007.raw")));
       },
       42, "no such device, unit 1, file DIR/abcde007.raw", ""},
      {"raw record file is a loop of symbolic links",
       [](const WorkDir& d) {
         good_data_set(d);
         ::unlink(d.file("abcde007.raw").c_str());
         ASSERT_EQ(::symlink("loop2", d.file("abcde007.raw").c_str()), 0);
         ASSERT_EQ(::symlink("abcde007.raw", d.file("loop2").c_str()), 0);
       },
       30, "open failure, unit 1, file DIR/abcde007.raw", "Too many levels of symbolic links"},
      {"too many open files",  // room for the program's three files, not for a fourth
       [](const WorkDir& d) { good_data_set(d); },
       30,
       "open failure, unit 1, file DIR/shipcr007.dat",
       "",
       [](const WorkDir& d) { EXPECT_EQ(d.read(OUTPUT_FILE), HEADER_LINE); },
       {},
       4},
      {"NUL byte in the name parts",
       [](const WorkDir& d) {
         d.write("obr.inp", std::string("ab\0 de\n7\n\n0 1 2 3 4 5 6\n", 24));
       },
       43,
       "file name specification error, unit 1, file DIR/ab" + std::string(1, '\0') + "de007.raw",
       "", [](const WorkDir& d) { EXPECT_FALSE(d.exists("ab")); }},
      {"ship track file shorter than the records",
       [](const WorkDir& d) {
         good_data_set(d);
         d.write("shipcr007.dat", "1 2 3 4 0 0 0\n1 2 3 4 0 0 0\n");
       },
       24, "end-of-file during read, unit 1, file DIR/shipcr007.dat", "",
       [](const WorkDir& d) { EXPECT_EQ(d.read(OUTPUT_FILE), HEADER_LINE); }},
      {"ship track file missing",
       [](const WorkDir& d) {
         good_data_set(d);
         ::unlink(d.file("shipcr007.dat").c_str());
       },
       24, "end-of-file during read, unit 1, file DIR/shipcr007.dat", "",
       [](const WorkDir& d) {
         EXPECT_EQ(d.read("shipcr007.dat"), "");
         EXPECT_EQ(d.read(OUTPUT_FILE), HEADER_LINE);
       }},
      {"sample value with a letter",
       [](const WorkDir& d) {
         good_data_set(d);
         d.write("abcde007.raw", "h\n2 1 1 1 1 1 1 1\n1 1 1 1 1 1 1 1\n12.3x 1 1 1 1\n");
       },
       59, "kavel I/O syntax error, unit 1, file DIR/abcde007.raw", "",
       [](const WorkDir& d) { EXPECT_FALSE(d.exists(OUTPUT_FILE)); }},
      {"sample value too large",
       [](const WorkDir& d) {
         good_data_set(d);
         d.write("abcde007.raw", "h\n2 1 1 1 1 1 1 1\n1 1 1 1 1 1 1 1\n1E999 1 1 1 1\n");
       },
       64, "input conversion error, unit 1, file DIR/abcde007.raw", ""},
      {"carriage return as the last byte of a ship track file without a final line feed",
       [](const WorkDir& d) {
         good_data_set(d);
         d.write("shipcr007.dat", "1 2 3 4 0 0 0\r\n1 2 3 4 0 0 0\r\n1 2 3 4 0 0 45.0\r");
       },
       59, "kavel I/O syntax error, unit 1, file DIR/shipcr007.dat", "",
       [](const WorkDir& d) { EXPECT_EQ(d.read(OUTPUT_FILE), HEADER_LINE); }},
      {"ship value quoted",
       [](const WorkDir& d) {
         good_data_set(d);
         d.write("shipcr007.dat", "1 2 3 4 '5' 0 0\n");
       },
       64, "input conversion error, unit 1, file DIR/shipcr007.dat", "",
       [](const WorkDir& d) { EXPECT_EQ(d.read(OUTPUT_FILE), HEADER_LINE); }},
      {"more samples than a record holds",
       [](const WorkDir& d) {
         good_data_set(d);
         d.write("abcde007.raw", "h\n2 1 1 1 1 1 1 1\n1 1 1 1 111 1 1 1\n");
       },
       65, "too many samples in record 1 (111 > 110), unit 1, file DIR/abcde007.raw", "",
       [](const WorkDir& d) { EXPECT_FALSE(d.exists(OUTPUT_FILE)); }},
      {"output file on a full device",
       [](const WorkDir& d) {
         good_data_set(d);
         ASSERT_EQ(::symlink("/dev/full", d.file(OUTPUT_FILE).c_str()), 0);
       },
       38,
       "error during write, unit 3, file DIR/corrected/abcde007.raw",
       "No space left on device",
       [](const WorkDir&) {},
       {},
       0,
       true},
  };
  for (const Case& c : cases) run_case(c);
}

TEST(Failure, AnOutputDeviceThatCannotBeCutIsWrittenAllTheSame) {
  WorkDir dir;
  good_data_set(dir);
  ASSERT_EQ(::symlink("/dev/null", dir.file(OUTPUT_FILE).c_str()), 0);
  RunResult result = run_program(dir.path());
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_EQ(result.standard_error, "");
}

// A file made immutable for the guard's lifetime, so that even a failing assertion leaves
// nothing that its working directory's removal cannot remove.
class Immutable {
 public:
  explicit Immutable(std::string path) : path_(std::move(path)) {
    set_ = std::system(("chattr +i '" + path_ + "' 2>/dev/null").c_str()) == 0;
  }
  ~Immutable() {
    if (set_) (void)std::system(("chattr -i '" + path_ + "'").c_str());
  }
  Immutable(const Immutable&) = delete;
  Immutable& operator=(const Immutable&) = delete;
  bool set() const { return set_; }

 private:
  std::string path_;
  bool set_;
};

TEST(Failure, ReadOnlyOutputFileKeepsItsOldContent) {
  WorkDir dir;
  good_data_set(dir);
  const std::string old_content = "an older corrected file\r\nwith two lines\r\n";
  dir.write(OUTPUT_FILE, old_content);
  const std::string path = dir.file(OUTPUT_FILE);
  const Immutable immutable(path);
  if (!immutable.set()) GTEST_SKIP() << "the file system refuses the immutable attribute";
  // A check foretells it from the file's access, without opening it for writing.
  const std::map<std::string, std::string> before = snapshot(dir.path());
  const RunResult checked =
      run_in(dir.path(), {std::filesystem::absolute(program_path()).string(), "--check"});
  EXPECT_TRUE(snapshot(dir.path()) == before);
  RunResult result = run_program(dir.path());
  EXPECT_EQ(result.exit_status, 47);
  EXPECT_EQ(diagnostic_line_of(result.standard_error),
            "kestro: severe (47): write to READONLY file, unit 3, file " + path);
  EXPECT_EQ(dir.read(OUTPUT_FILE), old_content);
  EXPECT_EQ(checked.exit_status, 47);
  EXPECT_EQ(checked.standard_error, result.standard_error);
}

TEST(Failure, ReadOnlyInputFilesAreReadAfterTheReadWriteOpenIsRefused) {
  WorkDir dir;
  good_data_set(dir);
  const Immutable immutable(dir.file("abcde007.raw"));
  if (!immutable.set()) GTEST_SKIP() << "the file system refuses the immutable attribute";
  RunResult result = run_program(dir.path());
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_EQ(crlf_lines(dir.read(OUTPUT_FILE)).size(), 10u);
}

// A data set whose output takes several buffer writes (the buffer holds a megabyte).
void large_data_set(const WorkDir& dir) {
  std::vector<RawRecord> records;
  for (int k = 0; k < 450; ++k) {
    RawRecord r{(k % 3 == 0) ? 2 : (k % 3 == 1 ? 0 : 1), 20, 45, (k + 1) % 1000, {}};
    for (int j = 0; j < 110; ++j) r.samples.push_back({j * 0.5, 1, 2, 3, 4});
    records.push_back(r);
  }
  write_data_set(dir, records, std::vector<ShipLine>(450, {1.0, 10.0, 20.0}));
}

// The same with its sample lines in columns, as the instruments write them, so that the helpers
// load the raw record file in chunks.
void large_columns_data_set(const WorkDir& dir) {
  std::string text = "abcde007 beam velocities\r\n";
  for (int k = 0; k < 450; ++k) {
    text += std::to_string(k % 3 == 0 ? 2 : k % 3) + " 20 45 3 150 4 12 30\r\n";
    text += std::to_string((k + 1) % 1000) + " 2004 17 25 110 50 8 1230\r\n";
    for (int j = 0; j < 110; ++j) {
      char line[64];
      std::snprintf(line, sizeof line, "%8.3f%8.3f%8.3f%8.3f%8.3f\r\n", j * 0.5, 1.0, 2.0, 3.0,
                    4.0);
      text += line;
    }
  }
  write_data_set(dir, {}, std::vector<ShipLine>(450, {1.0, 10.0, 20.0}));
  dir.write("abcde007.raw", text);
}

// The same with an existing output file, so that strace can find it by its path from the start.
void large_data_set_with_old_output(const WorkDir& dir) {
  large_data_set(dir);
  dir.write(OUTPUT_FILE, "an older output file\r\n");
}

TEST(Failure, InjectedSystemCallFailures) {
  if (!have_command("strace")) GTEST_SKIP() << "strace is not installed";
  WorkDir reference;
  large_data_set(reference);
  ASSERT_EQ(run_program(reference.path()).exit_status, 0);
  const std::string full_output = reference.read(OUTPUT_FILE);
  ASSERT_GT(full_output.size(), 2u * LineOutput::CAPACITY);  // header, two full buffers, rest

  // The leak checker of a sanitizer build cannot run under ptrace; nothing else changes.
  auto strace = [](const std::string& path, const std::string& inject) {
    return std::vector<std::string>{
        "env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-o", "/dev/null", "-P", path, "-e",
        inject};
  };
  // With helper threads, which -f follows too. The helpers read the raw record file's chunks with
  // pread64 (each thread counts its own calls), the loading thread its header line and whatever
  // follows the chunks it took with read.
  auto strace_threads = [](const std::string& path, const std::string& inject) {
    return std::vector<std::string>{"env",
                                    "ASAN_OPTIONS=detect_leaks=0",
                                    "OBR_THREADS=4",
                                    "strace",
                                    "-f",
                                    "-o",
                                    "/dev/null",
                                    "-P",
                                    path,
                                    "-e",
                                    inject};
  };
  const Case cases[] = {
      // A helper's failed read is the run's failure, although the loading thread reads nothing
      // that fails itself.
      {"read error in a run with helpers", large_columns_data_set, 39,
       "error during read, unit 1, file DIR/abcde007.raw", "Input/output error",
       [](const WorkDir& d) { EXPECT_FALSE(d.exists(OUTPUT_FILE)); },
       strace_threads("abcde007.raw", "inject=pread64:error=EIO:when=2")},
      {"interrupted reads with helpers are retried", large_data_set_with_old_output, 0, "", "",
       [&](const WorkDir& d) { EXPECT_TRUE(d.read(OUTPUT_FILE) == full_output); },
       strace_threads("abcde007.raw", "inject=read,pread64:error=EINTR:when=1+2")},
      {"read error in the raw record file", large_data_set, 39,
       "error during read, unit 1, file DIR/abcde007.raw", "Input/output error",
       [](const WorkDir& d) { EXPECT_FALSE(d.exists(OUTPUT_FILE)); },
       strace("abcde007.raw", "inject=read:error=EIO:when=2")},
      {"read error in the control file", large_data_set, 39,
       "error during read, unit 1, file DIR/obr.inp", "Input/output error", [](const WorkDir&) {},
       strace("obr.inp", "inject=read:error=EIO:when=1")},
      {"disk full in the middle of the output", large_data_set_with_old_output, 38,
       "error during write, unit 3, file DIR/corrected/abcde007.raw", "No space left on device",
       [&](const WorkDir& d) {
         const std::string written = d.read(OUTPUT_FILE);
         EXPECT_GT(written.size(), HEADER_LINE.size());
         EXPECT_LT(written.size(), full_output.size());
         EXPECT_TRUE(full_output.substr(0, written.size()) == written);  // the lines before it
         EXPECT_EQ(written.substr(written.size() - 2), "\r\n");          // whole lines only
       },
       strace("corrected/abcde007.raw", "inject=writev:error=ENOSPC:when=3"), 0, true},
      {"disk full at the header line", large_data_set_with_old_output, 38,
       "error during write, unit 3, file DIR/corrected/abcde007.raw", "No space left on device",
       [](const WorkDir& d) { EXPECT_EQ(d.read(OUTPUT_FILE), ""); },
       strace("corrected/abcde007.raw", "inject=writev:error=ENOSPC:when=1"), 0, true},
      {"close of the output fails", large_data_set_with_old_output, 38,
       "error during write, unit 3, file DIR/corrected/abcde007.raw", "Input/output error",
       [](const WorkDir&) {}, strace("corrected/abcde007.raw", "inject=close:error=EIO"), 0, true},
      {"access refused for reading and writing, and for reading only", large_data_set, 9,
       "permission to access file denied, unit 1, file DIR/abcde007.raw", "", [](const WorkDir&) {},
       strace("abcde007.raw", "inject=openat:error=EACCES")},
      {"open fails for another reason", large_data_set, 30,
       "open failure, unit 1, file DIR/abcde007.raw", "Text file busy", [](const WorkDir&) {},
       strace("abcde007.raw", "inject=openat:error=ETXTBSY")},
      {"interrupted writes are retried", large_data_set_with_old_output, 0, "", "",
       [&](const WorkDir& d) { EXPECT_TRUE(d.read(OUTPUT_FILE) == full_output); },
       strace("corrected/abcde007.raw", "inject=writev:error=EINTR:when=2+2")},
  };
  for (const Case& c : cases) run_case(c);
}

}  // namespace
}  // namespace obr::testing
