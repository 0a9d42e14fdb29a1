// An output file that is, by a link of some kind, one of the run's inputs: writing it would
// destroy that input. The run is refused with the open-failure diagnostic before anything is
// written, and every file stays as it was, byte for byte. A link to a file that is no input
// is written through as before.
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

// Every regular file under the directory (links followed) with its content.
std::map<std::string, std::string> contents(const WorkDir& dir) {
  std::map<std::string, std::string> files;
  for (const char* name : {"obr.inp", "abcde007.raw", "shipcr007.dat", "other.raw"}) {
    if (dir.exists(name)) files[name] = dir.read(name);
  }
  return files;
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
};

TEST(OutputIsInput, RefusedWithTheOpenFailureAndNothingChanged) {
  // The run, the batch of one, and the check, which foretells the refusal.
  const std::vector<std::string> arguments[] = {{}, {"."}, {"--check"}};
  for (const Link& link : INPUT_LINKS) {
    for (const std::vector<std::string>& options : arguments) {
      const bool batch = options == std::vector<std::string>{"."};
      SCOPED_TRACE(std::string(link.what) + (options.empty() ? "" : ", with " + options[0]));
      WorkDir dir;
      write_one_triple_data_set(dir);
      link.make(dir);
      const std::map<std::string, std::string> before = contents(dir);
      std::vector<std::string> command = {program()};
      command.insert(command.end(), options.begin(), options.end());
      const RunResult result = run_in(dir.path(), command);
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
      EXPECT_EQ(result.standard_error,
                (batch ? "obr: data set .: exit status 30\n" : "") + expected);
      EXPECT_TRUE(contents(dir) == before);
    }
  }
}

TEST(OutputIsInput, LinkToAFileThatIsNoInputIsWrittenThrough) {
  WorkDir reference;
  write_one_triple_data_set(reference);
  ASSERT_EQ(run_program(reference.path()).exit_status, 0);

  WorkDir dir;
  write_one_triple_data_set(dir);
  dir.write("other.raw", "an older file\r\n");
  fs::create_symlink("../other.raw", dir.file(OUTPUT_FILE));
  const RunResult result = run_program(dir.path());
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_EQ(dir.read("other.raw"), reference.read(OUTPUT_FILE));
}

}  // namespace
}  // namespace obr::testing
