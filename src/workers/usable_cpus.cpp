// The affinity mask from sched_getaffinity, and the quota of the process's cgroup (version 2)
// and of every cgroup above it: the smallest limit holds.
#include "workers/usable_cpus.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>

namespace obr {

namespace {

// The first bytes of a small system file; empty when it cannot be read.
std::string read_small_file(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return {};
  std::string text(4096, '\0');
  size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(fd);
  text.resize(got);
  return text;
}

unsigned affinity_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

// The process's cgroup below the version-2 hierarchy, from the "0::" line of /proc/self/cgroup.
std::string own_cgroup() {
  const std::string text = read_small_file("/proc/self/cgroup");
  const size_t at = text.rfind("0::", 0) == 0 ? 0 : text.find("\n0::");
  if (at == std::string::npos) return {};
  const size_t start = at == 0 ? 3 : at + 4;
  const size_t end = text.find('\n', start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The version-2 hierarchy is mounted at /sys/fs/cgroup, or below it where version 1 is mounted
// too.
constexpr const char* HIERARCHIES[] = {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"};

unsigned quota_cpus() {
  std::string group = own_cgroup();
  if (group.empty() || group[0] != '/') return 0;
  unsigned least = 0;
  for (;;) {
    for (const char* hierarchy : HIERARCHIES) {
      const std::string dir = hierarchy + (group == "/" ? std::string() : group);
      const unsigned cpus = cpus_of_quota(read_small_file(dir + "/cpu.max"));
      if (cpus != 0 && (least == 0 || cpus < least)) least = cpus;
    }
    if (group == "/") return least;
    const size_t slash = group.rfind('/');
    group = slash == 0 ? "/" : group.substr(0, slash);
  }
}

}  // namespace

unsigned cpus_of_quota(std::string_view cpu_max) {
  const char* p = cpu_max.data();
  const char* const end = p + cpu_max.size();
  unsigned long long quota = 0;
  unsigned long long period = 0;
  auto parsed = std::from_chars(p, end, quota);
  if (parsed.ec != std::errc() || parsed.ptr == end || *parsed.ptr != ' ') return 0;
  parsed = std::from_chars(parsed.ptr + 1, end, period);
  if (parsed.ec != std::errc() || period == 0 || quota == 0) return 0;
  const unsigned long long cpus = (quota + period - 1) / period;
  return cpus > 1u << 20 ? 1u << 20 : static_cast<unsigned>(cpus);
}

unsigned usable_cpus() {
  const unsigned affinity = affinity_cpus();
  const unsigned quota = quota_cpus();
  return quota != 0 && quota < affinity ? quota : affinity;
}

}  // namespace obr
