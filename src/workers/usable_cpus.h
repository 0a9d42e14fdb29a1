// How many CPUs this process may run on: the CPUs of its affinity mask (taskset, a batch
// scheduler) and, where its control group sets one, the CPU time quota (cpu.max) as whole
// CPUs. The machine's total says nothing about either, so helpers are sized by this.
#pragma once

#include <string_view>

namespace obr {

// At least 1.
unsigned usable_cpus();

// The CPUs that a cpu.max text ("max 100000" or "quota period") allows, rounded up; 0 when
// it sets no limit or cannot be read.
unsigned cpus_of_quota(std::string_view cpu_max);

}  // namespace obr
