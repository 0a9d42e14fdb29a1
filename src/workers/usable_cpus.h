// How many CPUs this process may run on: the CPUs of its affinity mask (taskset, a batch
// scheduler), lowered by the CPU quota (cgroup v2 cpu.max) of its control group and of every
// group above it. The machine's total says nothing about either, so helpers and jobs are
// sized by this.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace obr {

// At least 1.
unsigned usable_cpus();

// The parts, for the tests. The quota of a cpu.max text in CPUs ("150000 100000": 1.5), or
// none for "max" or a text that is no quota.
std::optional<double> quota_of_cpu_max(std::string_view text);

// The group's path in the unified hierarchy, from the text of /proc/self/cgroup (its "0::"
// line), or none where the process is in no such group.
std::optional<std::string> unified_group(std::string_view proc_cgroup_text);

// The lowest quota of the group `group` under the hierarchy's root `root` and of every group
// above it, or none where no group sets one.
std::optional<double> group_quota(const std::string& root, std::string_view group);

// The CPUs of the affinity mask, held to the quota rounded up (at least 1).
unsigned cpus_within_quota(unsigned affinity_cpus, std::optional<double> quota);

}  // namespace obr
