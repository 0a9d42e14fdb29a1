// The CPUs the process may use: the affinity mask, and the control group's quota read from
// the cpu.max files of the group and of every group above it.
#include "workers/usable_cpus.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <filesystem>
#include <fstream>

#include "support/program_run.h"

namespace obr::testing {
namespace {

// The quota is the first number divided by the second, so 150000 over 100000 is 1.5 CPUs; "max", a
// lone number, empty text or a zero divisor gives no quota.
TEST(UsableCpus, QuotaOfCpuMax) {
  EXPECT_EQ(quota_of_cpu_max("max 100000\n"), std::nullopt);
  EXPECT_EQ(quota_of_cpu_max("200000 100000\n"), 2.0);
  EXPECT_EQ(quota_of_cpu_max("150000 100000"), 1.5);
  EXPECT_EQ(quota_of_cpu_max("50000 100000\n"), 0.5);
  EXPECT_EQ(quota_of_cpu_max(""), std::nullopt);
  EXPECT_EQ(quota_of_cpu_max("100000"), std::nullopt);
  EXPECT_EQ(quota_of_cpu_max("100000 0"), std::nullopt);
  EXPECT_EQ(quota_of_cpu_max("800000 100000"), 8.0);
}

// A fraction counts as a whole CPU, 1.5 giving 2 and 0.2 giving 1, while a quota of 8.0 leaves a
// mask of 4 at 4.
TEST(UsableCpus, QuotaRoundsUpAndNeverRaisesTheMask) {
  EXPECT_EQ(cpus_within_quota(16, std::nullopt), 16u);
  EXPECT_EQ(cpus_within_quota(16, 2.0), 2u);
  EXPECT_EQ(cpus_within_quota(16, 1.5), 2u);
  EXPECT_EQ(cpus_within_quota(16, 0.2), 1u);
  EXPECT_EQ(cpus_within_quota(4, 8.0), 4u);
}

TEST(UsableCpus, UnifiedGroupFromProcCgroup) {
  EXPECT_EQ(unified_group("0::/user.slice/session-3.scope\n"), "/user.slice/session-3.scope");
  EXPECT_EQ(unified_group("12:cpu,cpuacct:/a\n0::/b\n"), "/b");
  EXPECT_EQ(unified_group("4:memory:/x\n1:cpu:/\n"), std::nullopt);
}

TEST(UsableCpus, LowestQuotaOfTheGroupAndTheGroupsAbove) {
  WorkDir root;
  root.make_directory("outer/inner/job");
  auto set = [&](const std::string& group, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is written out before
    // group_quota reads it; a second call replaces the old text.
    std::ofstream(root.file(group + "/cpu.max")) << text;
  };
  set("outer", "300000 100000\n");
  set("outer/inner", "max 100000\n");
  set("outer/inner/job", "max 100000\n");
  // Both lower groups say "max", so the 3.0 comes from "outer" alone.
  EXPECT_EQ(group_quota(root.path(), "/outer/inner/job"), 3.0);
  set("outer/inner/job", "120000 100000\n");
  EXPECT_EQ(group_quota(root.path(), "/outer/inner/job"), 1.2);
  EXPECT_EQ(group_quota(root.path(), "/elsewhere"), std::nullopt);
}

TEST(UsableCpus, FollowsTheAffinityMask) {
  cpu_set_t original;
  ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
  if (CPU_COUNT(&original) < 2) GTEST_SKIP() << "the process may use one CPU only";
  const unsigned before = usable_cpus();
  // Not an equality, since a quota may hold the count below the mask.
  EXPECT_LE(before, static_cast<unsigned>(CPU_COUNT(&original)));
  cpu_set_t two;
  CPU_ZERO(&two);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
    if (CPU_ISSET(cpu, &original)) CPU_SET(cpu, &two), ++taken;
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
  const unsigned restricted = usable_cpus();
  // The mask is put back before the result is checked, so later tests in this process do not
  // inherit two CPUs.
  ASSERT_EQ(sched_setaffinity(0, sizeof original, &original), 0);
  // Under a quota of one CPU, `before` is 1 and stays 1.
  EXPECT_EQ(restricted, std::min(2u, before));
}

}  // namespace
}  // namespace obr::testing
