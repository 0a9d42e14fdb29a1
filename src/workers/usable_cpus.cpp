// The affinity mask from sched_getaffinity, and the quota (cgroup version 2) of the process's
// control group and of every group above it: the smallest limit holds. A file that cannot be
// read sets no limit.
#include "workers/usable_cpus.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>

#include "plain_io/read_all.h"
#include "plain_io/whole_number.h"

namespace obr {

namespace {

std::optional<std::string> read_small_file(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::nullopt;
  std::string text;
  const bool read = read_all(fd, text);
  ::close(fd);
  if (!read) return std::nullopt;
  return text;
}

// A whole number of plain digits, as the kernel writes them, of at most 18 digits.
std::optional<double> plain_number(std::string_view text) {
  if (text.size() > 18) return std::nullopt;
  const std::optional<uint64_t> value = whole_number(text, UINT64_MAX);
  if (!value) return std::nullopt;
  return static_cast<double>(*value);
}

unsigned affinity_cpus() {
  // The mask grows until it holds every CPU the kernel knows of.
  for (int cpus = 1024; cpus <= (1 << 20); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) break;
    const size_t size = CPU_ALLOC_SIZE(cpus);
    const int result = ::sched_getaffinity(0, size, set);
    const int count = result == 0 ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (result == 0) return count > 0 ? static_cast<unsigned>(count) : 1;
    if (errno != EINVAL) break;
  }
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

}  // namespace

std::optional<double> quota_of_cpu_max(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  const size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  const std::optional<double> quota = plain_number(text.substr(0, blank));
  const std::optional<double> period = plain_number(text.substr(blank + 1));
  if (!quota || !period || *period == 0.0) return std::nullopt;
  return *quota / *period;
}

std::optional<std::string> unified_group(std::string_view proc_cgroup_text) {
  size_t start = 0;
  while (start < proc_cgroup_text.size()) {
    size_t end = proc_cgroup_text.find('\n', start);
    if (end == std::string_view::npos) end = proc_cgroup_text.size();
    const std::string_view line = proc_cgroup_text.substr(start, end - start);
    if (line.starts_with("0::")) return std::string(line.substr(3));
    start = end + 1;
  }
  return std::nullopt;
}

std::optional<double> group_quota(const std::string& root, std::string_view group) {
  std::optional<double> lowest;
  std::string path(group);
  for (;;) {
    if (std::optional<std::string> text = read_small_file(root + path + "/cpu.max")) {
      std::optional<double> quota = quota_of_cpu_max(*text);
      if (quota && (!lowest || *quota < *lowest)) lowest = quota;
    }
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || path.empty()) break;
    path.resize(slash);
  }
  return lowest;
}

unsigned cpus_within_quota(unsigned affinity_cpus, std::optional<double> quota) {
  if (!quota) return affinity_cpus;
  const double ceiling = std::ceil(*quota);
  const unsigned allowed = ceiling < 1.0 ? 1u : static_cast<unsigned>(std::min(ceiling, 1e6));
  return std::min(affinity_cpus, allowed);
}

// The version-2 hierarchy is mounted at /sys/fs/cgroup, or below it where version 1 is mounted
// too.
constexpr const char* HIERARCHIES[] = {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"};

unsigned usable_cpus() {
  std::optional<double> quota;
  if (std::optional<std::string> text = read_small_file("/proc/self/cgroup")) {
    if (std::optional<std::string> group = unified_group(*text)) {
      for (const char* hierarchy : HIERARCHIES) {
        const std::optional<double> q = group_quota(hierarchy, *group);
        if (q && (!quota || *q < *quota)) quota = q;
      }
    }
  }
  return cpus_within_quota(affinity_cpus(), quota);
}

}  // namespace obr
