// Runs under a limit of the address space (ulimit -v), as batch schedulers set one: whatever
// the limit, a full-size run either works and writes the right output, or ends with the
// memory diagnostic and keeps the whole lines written before it; it never aborts. A raw
// record file that is one line without end (/dev/zero) ends with the diagnostic too.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/data_set.h"
#include "support/program_run.h"

namespace obr::testing {
namespace {

// A sanitizer build reserves terabytes of address space for its shadow memory, and its
// allocator reports a refusal itself: no address-space limit can be tried on it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SANITIZER_BUILD = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool SANITIZER_BUILD = true;
#else
constexpr bool SANITIZER_BUILD = false;
#endif
#else
constexpr bool SANITIZER_BUILD = false;
#endif

constexpr long long MB = 1 << 20;

std::string memory_diagnostic(const std::string& file) {
  return "kestro: severe (66): insufficient memory, " + file + "\n";
}

TEST(MemoryLimit, FullSizeRunWorksOrEndsWithTheMemoryDiagnostic) {
  if (SANITIZER_BUILD) GTEST_SKIP() << "a sanitizer build cannot run under ulimit -v";
  const std::string program = std::filesystem::absolute(program_path()).string();
  WorkDir reference;
  write_generated_data_set(reference);
  ASSERT_EQ(run_program(reference.path()).exit_status, 0);
  const std::string full = reference.read(GENERATED_OUTPUT_FILE);

  int worked = 0;
  int refused = 0;
  // Around the smallest limit that the README gives for a full-size run.
  for (long long limit : {22 * MB, 24 * MB, 26 * MB, 28 * MB, 30 * MB, 34 * MB, 40 * MB}) {
    SCOPED_TRACE("ulimit -v " + std::to_string(limit / 1024));
    WorkDir dir;
    copy_generated_data_set(reference, dir);
    const RunResult result =
        run_in(dir.path(), {program}, ChildSetup{.address_space_limit = limit});
    if (result.exit_status == 0) {
      ++worked;
      EXPECT_TRUE(dir.read(GENERATED_OUTPUT_FILE) == full);
      EXPECT_EQ(result.standard_error, "");
      continue;
    }
    ++refused;
    ASSERT_EQ(result.exit_status, 66) << result.standard_error;
    EXPECT_EQ(result.standard_error.find("kestro: severe (66): insufficient memory, unit "), 0u)
        << result.standard_error;
    EXPECT_NE(result.standard_error.find("\nkestro: call stack, innermost first:\n"),
              std::string::npos);
    if (dir.exists(GENERATED_OUTPUT_FILE)) {
      const std::string written = dir.read(GENERATED_OUTPUT_FILE);
      EXPECT_TRUE(full.compare(0, written.size(), written) == 0);
      EXPECT_TRUE(written.empty() || written.ends_with("\r\n"));
    }
  }
  // Both outcomes were met, so both were checked.
  EXPECT_GT(worked, 0);
  EXPECT_GT(refused, 0);
}

// A chunk of the raw record file far larger than the file (OBR_CHUNK_BYTES of 1 GB, helpers on
// a small data set) takes no more memory than the file: under 64 MB the run works, and writes
// what one thread writes.
TEST(MemoryLimit, ChunksLargerThanTheFileTakeNoMoreMemoryThanIt) {
  if (SANITIZER_BUILD) GTEST_SKIP() << "a sanitizer build cannot run under ulimit -v";
  const std::string program = std::filesystem::absolute(program_path()).string();
  WorkDir reference;
  write_generated_data_set(reference, 20);
  ASSERT_EQ(run_in(reference.path(), {"env", "OBR_THREADS=1", program}).exit_status, 0);
  for (const char* threads : {"OBR_THREADS=2", "OBR_THREADS=8"}) {
    SCOPED_TRACE(threads);
    WorkDir dir;
    copy_generated_data_set(reference, dir);
    const RunResult result =
        run_in(dir.path(), {"env", threads, "OBR_CHUNK_BYTES=1073741824", program},
               ChildSetup{.address_space_limit = 64 * MB});
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    EXPECT_TRUE(dir.read(GENERATED_OUTPUT_FILE) == reference.read(GENERATED_OUTPUT_FILE));
  }
}

// The program run under 64 MB with one of its input files a line without end (/dev/zero).
RunResult run_with_endless_line_in(const WorkDir& dir, const std::string& name) {
  EXPECT_EQ(::unlink(dir.file(name).c_str()), 0);
  EXPECT_EQ(::symlink("/dev/zero", dir.file(name).c_str()), 0);
  return run_in(dir.path(), {std::filesystem::absolute(program_path()).string()},
                ChildSetup{.address_space_limit = 64 * MB, .timeout_seconds = 60});
}

TEST(MemoryLimit, EndlessLineEndsWithTheMemoryDiagnostic) {
  if (SANITIZER_BUILD) GTEST_SKIP() << "a sanitizer build cannot run under ulimit -v";
  WorkDir dir;
  write_data_set(dir, {}, {});
  const RunResult result = run_with_endless_line_in(dir, "abcde007.raw");
  EXPECT_EQ(result.exit_status, 66) << result.standard_error;
  EXPECT_EQ(
      result.standard_error.find(memory_diagnostic("unit 1, file " + dir.file("abcde007.raw"))), 0u)
      << result.standard_error;
  EXPECT_NE(result.standard_error.find("    load_raw_record_file"), std::string::npos);
  EXPECT_FALSE(dir.exists(OUTPUT_FILE));
}

// The same while the ship track file is read, with the output file already open: the
// diagnostic names the file being read, on unit 1, and the output keeps its header line.
TEST(MemoryLimit, EndlessShipFileLineNamesUnit1AndTheShipFile) {
  if (SANITIZER_BUILD) GTEST_SKIP() << "a sanitizer build cannot run under ulimit -v";
  WorkDir dir;
  write_data_set(dir, {RawRecord{}}, {ShipLine{}});
  const RunResult result = run_with_endless_line_in(dir, "shipcr007.dat");
  EXPECT_EQ(result.exit_status, 66) << result.standard_error;
  EXPECT_EQ(
      result.standard_error.find(memory_diagnostic("unit 1, file " + dir.file("shipcr007.dat"))),
      0u)
      << result.standard_error;
  EXPECT_NE(result.standard_error.find("    load_ship_track_file"), std::string::npos);
  ASSERT_TRUE(dir.exists(OUTPUT_FILE));
  EXPECT_EQ(dir.read(OUTPUT_FILE), HEADER_LINE);
}

// Every limit from one under which the system cannot even load the program up to one under
// which the run works, in steps finer than anything the start-up allocates: in between, the
// run ends with diagnostic 66, whatever it was doing, never with an abort.
TEST(MemoryLimit, FromTheFirstAllocationOnEveryLimitEndsWithTheDiagnostic) {
  if (SANITIZER_BUILD) GTEST_SKIP() << "a sanitizer build cannot run under ulimit -v";
  const std::string program = std::filesystem::absolute(program_path()).string();
  WorkDir dir;
  write_data_set(dir, {}, {});
  int refused = 0;
  bool loader_refused = false;  // below that, even the system's loader may crash
  long long limit = 16 * MB;
  for (; limit <= 48 * MB; limit += 8 << 10) {
    const RunResult result =
        run_in(dir.path(), {program}, ChildSetup{.address_space_limit = limit});
    if (result.exit_status == 0) break;
    // The system's loader ends with 127 where it cannot map the program or its libraries.
    if (result.exit_status == 127 && result.standard_error.find("kestro") == std::string::npos) {
      loader_refused = true;
      continue;
    }
    if (!loader_refused) continue;
    ASSERT_EQ(result.killed_by, 0) << "ulimit -v " << limit / 1024 << ": " << result.standard_error;
    ASSERT_EQ(result.exit_status, 66)
        << "ulimit -v " << limit / 1024 << ": " << result.standard_error;
    EXPECT_EQ(result.standard_error.find("kestro: severe (66): insufficient memory, unit "), 0u);
    ++refused;
  }
  EXPECT_TRUE(loader_refused);
  EXPECT_LE(limit, 48 * MB);  // the run did work in the end
  EXPECT_GT(refused, 0);
}

// The same sweep for calls with arguments, which refuse memory before anything allocates
// too: between the loader's refusal and the first limit under which the call works, it ends
// with 66 and says that no data set was run (or a data set's own run ends with the memory
// diagnostic), never with an abort.
TEST(MemoryLimit, CommandLineFromTheFirstAllocationOnEndsWith66) {
  if (SANITIZER_BUILD) GTEST_SKIP() << "a sanitizer build cannot run under ulimit -v";
  const std::string program = std::filesystem::absolute(program_path()).string();
  WorkDir first;
  WorkDir second;
  write_data_set(first, {}, {});
  write_data_set(second, {}, {});
  const std::vector<std::vector<std::string>> commands = {
      {program, "--version"},
      {program, "-j", "1", first.path()},
      {program, "--report", first.path(), second.path()},
  };
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command[1]);
    int refused = 0;
    bool loader_refused = false;
    long long limit = 16 * MB;
    for (; limit <= 48 * MB; limit += 8 << 10) {
      WorkDir elsewhere;
      const RunResult result =
          run_in(elsewhere.path(), command, ChildSetup{.address_space_limit = limit});
      if (result.exit_status == 0) break;
      if (result.exit_status == 127 && result.standard_error.find("obr") != 0) {
        loader_refused = true;
        continue;
      }
      if (!loader_refused) continue;
      const std::string at = "ulimit -v " + std::to_string(limit / 1024) + ": ";
      ASSERT_EQ(result.killed_by, 0) << at << result.standard_error;
      ASSERT_EQ(result.exit_status, 66) << at << result.standard_error;
      const std::string& messages = result.standard_error;
      const bool before_any = messages == "obr: insufficient memory: no data set was run\n";
      // Or a data set's own process was refused: its diagnostic, under its heading.
      const bool in_a_data_set =
          command.size() > 2 && messages.starts_with("obr: data set ") &&
          messages.find("\nkestro: severe (66): insufficient memory, ") != std::string::npos;
      EXPECT_TRUE(before_any || in_a_data_set) << at << messages;
      ++refused;
    }
    EXPECT_TRUE(loader_refused);
    EXPECT_LE(limit, 48 * MB);
    EXPECT_GT(refused, 0);
  }
}

// The batch's own process under a limit, with many directories (none of which exists, so
// each data set fails at once): it runs them all and gives its summary, or ends with 66 and
// says why, never with an abort.
TEST(MemoryLimit, BatchOfManyDirectoriesEndsWithItsSummaryOrWith66) {
  if (SANITIZER_BUILD) GTEST_SKIP() << "a sanitizer build cannot run under ulimit -v";
  WorkDir dir;
  constexpr int DIRECTORIES = 15000;
  std::vector<std::string> command = {std::filesystem::absolute(program_path()).string(),
                                      "--report"};
  for (int k = 0; k < DIRECTORIES; ++k) command.push_back(dir.file("none/" + std::to_string(k)));
  const std::string all_failed = "obr: 15000 of 15000 data sets failed: " + dir.file("none/0") +
                                 " (29), " + dir.file("none/1") + " (29), ";
  int worked = 0;
  int refused = 0;
  for (long long limit = 22 * MB; limit <= 34 * MB; limit += 2 * MB) {
    SCOPED_TRACE("ulimit -v " + std::to_string(limit / 1024));
    const RunResult result = run_in(dir.path(), command, ChildSetup{.address_space_limit = limit});
    ASSERT_EQ(result.killed_by, 0);
    const std::string& messages = result.standard_error;
    const size_t last_line = messages.rfind('\n', messages.size() < 2 ? 0 : messages.size() - 2);
    const std::string last = messages.substr(last_line == std::string::npos ? 0 : last_line + 1);
    if (result.exit_status == 29) {
      ++worked;
      EXPECT_EQ(last.rfind(all_failed, 0), 0u) << last.substr(0, 200);
      EXPECT_EQ(std::count(result.standard_output.begin(), result.standard_output.end(), '\n'),
                DIRECTORIES + 1);
      continue;
    }
    ASSERT_EQ(result.exit_status, 66) << messages.substr(0, 300);
    ++refused;
    const bool before_any = last == "obr: insufficient memory: no data set was run\n";
    const bool stopped = last.ends_with(" of 15000 data sets not run: insufficient memory\n");
    EXPECT_TRUE(before_any || stopped) << last;
  }
  EXPECT_GT(worked, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace obr::testing
