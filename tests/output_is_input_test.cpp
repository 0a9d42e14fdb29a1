// An output file that is, by a link of some kind, one of the run's inputs: writing it would
// destroy that input. The run is refused with the open-failure diagnostic before anything is
// written or created, and every entry stays as it was, byte for byte; so too when the output's
// open would create the ship track file, not there yet, through a link. A link to a missing
// control or raw file ends the run at that input, before the output's open. A link to a file
// that is no input is written through as before, and one to a missing file creates it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/data_set.h"
#include "support/program_run.h"

namespace obr::testing {
namespace {

namespace fs = std::filesystem;

std::string program() {
  return fs::absolute(program_path()).string();
}

// Every entry under the directory, links not followed: a file with its content, a link with
// what it holds, a directory by its kind.
std::map<std::string, std::string> entries(const WorkDir& dir) {
  std::map<std::string, std::string> found;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir.path())) {
    const std::string name = entry.path().lexically_relative(dir.path()).string();
    if (entry.is_symlink()) {
      found[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      found[name] = "directory";
    } else {
      found[name] = "file: " + dir.read(name);
    }
  }
  return found;
}

// The ship track file taken away, to be reached by the link that `make` puts in its place.
void without_ship_file(const WorkDir& d) {
  fs::remove(d.file("shipcr007.dat"));
}

struct Link {
  const char* what;
  std::function<void(const WorkDir&)> make;
};

const Link INPUT_LINKS[] = {
    {"corrected a symbolic link to the working directory, so the output is the raw file",
     [](const WorkDir& d) {
       fs::remove(d.file("corrected"));
       fs::create_directory_symlink(".", d.file("corrected"));
     }},
    {"a hard link to the raw file",
     [](const WorkDir& d) { fs::create_hard_link(d.file("abcde007.raw"), d.file(OUTPUT_FILE)); }},
    {"a symbolic link to the ship track file",
     [](const WorkDir& d) { fs::create_symlink("../shipcr007.dat", d.file(OUTPUT_FILE)); }},
    {"a hard link to the ship track file",
     [](const WorkDir& d) { fs::create_hard_link(d.file("shipcr007.dat"), d.file(OUTPUT_FILE)); }},
    {"a symbolic link to the control file",
     [](const WorkDir& d) { fs::create_symlink(d.file("obr.inp"), d.file(OUTPUT_FILE)); }},
    {"a dangling symbolic link to the ship track file's name, which the output's open would "
     "create",
     [](const WorkDir& d) {
       without_ship_file(d);
       fs::create_symlink("../shipcr007.dat", d.file(OUTPUT_FILE));
     }},
    {"a chain of dangling symbolic links, each relative to its own directory, to the ship "
     "track file's name",
     [](const WorkDir& d) {
       without_ship_file(d);
       fs::create_symlink("../next", d.file(OUTPUT_FILE));
       fs::create_symlink("shipcr007.dat", d.file("next"));
     }},
    {"the ship track file's name a dangling symbolic link to the output's name",
     [](const WorkDir& d) {
       without_ship_file(d);
       fs::create_symlink(OUTPUT_FILE, d.file("shipcr007.dat"));
     }},
};

// The run, the batch of one, and the check.
const std::vector<std::string> ARGUMENTS[] = {{}, {"."}, {"--check"}};

std::vector<std::string> command_with(const std::vector<std::string>& options) {
  std::vector<std::string> command = {program()};
  command.insert(command.end(), options.begin(), options.end());
  return command;
}

std::string trace_of(const std::vector<std::string>& options) {
  return options.empty() ? "" : ", with " + options[0];
}

// What the batch of one puts before a failing data set's diagnostic.
std::string batch_line(const std::vector<std::string>& options, int status) {
  return options == std::vector<std::string>{"."}
             ? "obr: data set .: exit status " + std::to_string(status) + "\n"
             : "";
}

TEST(OutputIsInput, RefusedWithTheOpenFailureAndNothingChanged) {
  // The check foretells the refusal.
  for (const Link& link : INPUT_LINKS) {
    for (const std::vector<std::string>& options : ARGUMENTS) {
      SCOPED_TRACE(link.what + trace_of(options));
      WorkDir dir;
      write_one_triple_data_set(dir);
      link.make(dir);
      const std::map<std::string, std::string> before = entries(dir);
      const RunResult result = run_in(dir.path(), command_with(options));
      EXPECT_EQ(result.exit_status, 30);
      const std::string expected =
          "kestro: the file is in use as an input\n"
          "kestro: severe (30): open failure, unit 3, file " +
          dir.file(OUTPUT_FILE) +
          "\n"
          "kestro: call stack, innermost first:\n"
          "    open_file (unit 3)\n"
          "    open_output_file\n"
          "    run\n";
      EXPECT_EQ(result.standard_error, batch_line(options, 30) + expected);
      EXPECT_EQ(entries(dir), before);
    }
  }
}

// A control or raw file that is missing is created empty by the opening rules (not by the
// check, which creates nothing) and the run ends at reading it, before the output's open: the
// link stays as it was, and nothing goes through it.
TEST(OutputIsInput, DanglingLinkToAMissingInputEndsAtThatInput) {
  struct MissingInput {
    const char* name;
    const char* reader;
  };
  for (const MissingInput& input :
       {MissingInput{"obr.inp", "read_control_file"}, {"abcde007.raw", "load_raw_record_file"}}) {
    for (const std::vector<std::string>& options : ARGUMENTS) {
      SCOPED_TRACE(input.name + trace_of(options));
      WorkDir dir;
      write_one_triple_data_set(dir);
      fs::remove(dir.file(input.name));
      fs::create_symlink(std::string("../") + input.name, dir.file(OUTPUT_FILE));
      std::map<std::string, std::string> expected_entries = entries(dir);
      if (options != std::vector<std::string>{"--check"}) expected_entries[input.name] = "file: ";
      const RunResult result = run_in(dir.path(), command_with(options));
      EXPECT_EQ(result.exit_status, 24);
      EXPECT_EQ(result.standard_error,
                batch_line(options, 24) +
                    "kestro: severe (24): end-of-file during read, unit 1, file " +
                    dir.file(input.name) +
                    "\n"
                    "kestro: call stack, innermost first:\n"
                    "    read_fixed_line (unit 1, before its first line)\n"
                    "    " +
                    input.reader + "\n    run\n");
      EXPECT_EQ(entries(dir), expected_entries);
    }
  }
}

TEST(OutputIsInput, LinkToAFileThatIsNoInputIsWrittenThrough) {
  WorkDir reference;
  write_one_triple_data_set(reference);
  ASSERT_EQ(run_program(reference.path()).exit_status, 0);

  for (const bool there : {true, false}) {
    SCOPED_TRACE(there ? "an older file" : "a missing file, created through the link");
    WorkDir dir;
    write_one_triple_data_set(dir);
    if (there) dir.write("other.raw", "an older file\r\n");
    fs::create_symlink("../other.raw", dir.file(OUTPUT_FILE));
    const RunResult result = run_program(dir.path());
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    EXPECT_EQ(dir.read("other.raw"), reference.read(OUTPUT_FILE));
  }
}

}  // namespace
}  // namespace obr::testing
