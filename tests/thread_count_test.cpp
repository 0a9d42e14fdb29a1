// How many threads a run uses: OBR_THREADS and its refusal (and that of OBR_CHUNK_BYTES, the
// size of the chunks that the helpers load), the CPU quota of a control group,
// and whole runs pinned to CPUs, with the threads they start counted by strace.
#include "driver/thread_count.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace obr {
namespace {

TEST(ThreadCount, SettingIsAPositiveWholeNumber) {
  struct Case {
    const char* text;
    std::optional<unsigned> total;
  };
  const Case cases[] = {{"1", 1u},
                        {"4", 4u},
                        {"256", 256u},
                        {"007", 7u},
                        {"0", std::nullopt},
                        {"", std::nullopt},
                        {"-2", std::nullopt},
                        {"+2", std::nullopt},
                        {" 2", std::nullopt},
                        {"2 ", std::nullopt},
                        {"2.0", std::nullopt},
                        {"257", std::nullopt},
                        {"99999999999", std::nullopt},
                        {"two", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(parse_thread_count(c.text), c.total) << c.text;
}

TEST(ThreadCount, HelpersOnlyForLargeDataSetsUnlessSet) {
  EXPECT_EQ(helpers_for({4, false}, 1000), 0u);
  EXPECT_EQ(helpers_for({4, false}, 24000000), 3u);
  EXPECT_EQ(helpers_for({1, false}, 24000000), 0u);
  EXPECT_EQ(helpers_for({4, true}, 1000), 3u);
  EXPECT_EQ(helpers_for({1, true}, 24000000), 0u);
}

// A bad setting ends the run before any file is opened: a missing obr.inp would otherwise be
// created empty.
TEST(ThreadCount, BadSettingIsRefusedBeforeAnythingIsOpened) {
  struct Case {
    const char* setting;
    const char* message;
  };
  const Case cases[] = {
      {"OBR_THREADS=0", "obr: OBR_THREADS must be a whole number from 1 to 256, not \"0\"\n"},
      {"OBR_THREADS=many", "obr: OBR_THREADS must be a whole number from 1 to 256, not \"many\"\n"},
      {"OBR_THREADS=", "obr: OBR_THREADS must be a whole number from 1 to 256, not \"\"\n"},
      {"OBR_CHUNK_BYTES=0",
       "obr: OBR_CHUNK_BYTES must be a whole number from 1 to 1073741824, not \"0\"\n"},
      {"OBR_CHUNK_BYTES=1073741825",
       "obr: OBR_CHUNK_BYTES must be a whole number from 1 to 1073741824, not \"1073741825\"\n"},
      {"OBR_CHUNK_BYTES=64k",
       "obr: OBR_CHUNK_BYTES must be a whole number from 1 to 1073741824, not \"64k\"\n"},
  };
  for (const Case& c : cases) {
    testing::WorkDir dir;
    const testing::RunResult result = testing::run_in(
        dir.path(),
        {"env", c.setting, std::filesystem::absolute(testing::program_path()).string()});
    EXPECT_EQ(result.exit_status, 2) << c.setting;
    EXPECT_EQ(result.standard_output, "");
    EXPECT_EQ(result.standard_error, c.message);
    EXPECT_FALSE(dir.exists("obr.inp")) << c.setting;
  }
}

// The thread sanitizer's runtime starts a thread of its own once the program starts one.
#if defined(__SANITIZE_THREAD__)
constexpr int RUNTIME_THREADS = 1;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr int RUNTIME_THREADS = 1;
#else
constexpr int RUNTIME_THREADS = 0;
#endif
#else
constexpr int RUNTIME_THREADS = 0;
#endif

bool have_command(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The threads that a whole run starts on a data set large enough for helpers, counted by the
// clone calls that strace sees, pinned to `cpus` and with `setting` in the environment in place
// of any OBR_THREADS.
int threads_started(const std::string& cpus, const std::string& setting, bool old_output = false) {
  testing::WorkDir dir;
  // The source tree, from where this file stands in it.
  const std::string source = std::filesystem::path(__FILE__).parent_path().parent_path().string();
  const int made = std::system(("/usr/bin/env python3 '" + source + "/bench/make_dataset' '" +
                                dir.path() + "' --records 1000 --samples 110")
                                   .c_str());
  EXPECT_EQ(made, 0);
  if (old_output) dir.write("corrected/stnab042.raw", std::string(100000, 'x'));
  const testing::RunResult result = testing::run_in(
      dir.path(), {"env", "-u", "OBR_THREADS", "ASAN_OPTIONS=detect_leaks=0", setting, "taskset",
                   "-c", cpus, "strace", "-f", "-qq", "-e", "trace=clone,clone3", "-o",
                   dir.file("calls"), std::filesystem::absolute(testing::program_path()).string()});
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  std::ifstream calls(dir.file("calls"));
  std::stringstream text;
  text << calls.rdbuf();
  int count = 0;
  for (size_t at = text.str().find("clone"); at != std::string::npos;
       at = text.str().find("clone", at + 1)) {
    ++count;
  }
  return count;
}

TEST(ThreadCount, WholeRunsStartHelpersByTheCpusTheyMayUse) {
  if (!have_command("strace") || !have_command("taskset")) GTEST_SKIP() << "no strace or taskset";
  cpu_set_t set;
  ASSERT_EQ(::sched_getaffinity(0, sizeof set, &set), 0);
  std::vector<int> allowed;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) allowed.push_back(cpu);
  }
  const std::string one = std::to_string(allowed[0]);
  EXPECT_EQ(threads_started(one, "OBR_THREADS_UNSET=1"), 0);  // pinned to one CPU: no helper
  // Unless asked for: two helpers.
  EXPECT_EQ(threads_started(one, "OBR_THREADS=3"), 2 + RUNTIME_THREADS);
  if (allowed.size() >= 4) {
    std::string four = one;
    for (size_t k = 1; k < 4; ++k) four += "," + std::to_string(allowed[k]);
    // Three threads at most by default, the run's and two helpers, on four CPUs as on more.
    EXPECT_EQ(threads_started(four, "OBR_THREADS_UNSET=1"), 2 + RUNTIME_THREADS);
    EXPECT_EQ(threads_started(four, "OBR_THREADS=1"), 0);
    // An old output file is cut on the side task, a thread more.
    EXPECT_EQ(threads_started(four, "OBR_THREADS_UNSET=1", true), 3 + RUNTIME_THREADS);
  }
  EXPECT_EQ(threads_started(one, "OBR_THREADS_UNSET=1", true), 0);
}

}  // namespace
}  // namespace obr
