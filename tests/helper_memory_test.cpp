// The helpers' memory region: as large as asked (to whole pages), starting on a large page's
// edge, taking no more address space than that once made and none once gone, and empty where
// the system refuses it.
#include "driver/helper_memory.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace obr {
namespace {

// The process's address space in KB, as the system counts it.
long address_space_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) return std::stol(line.substr(7));
  }
  return -1;
}

TEST(HelperMemory, ARegionOnALargePagesEdgeOfTheSizeAsked) {
  struct Case {
    size_t asked;
    size_t size;  // rounded up to whole pages of 4 KB
  } cases[] = {
      {1, 4096}, {4096, 4096}, {3 * 1048576 + 100, 3 * 1048576 + 4096}, {2097152, 2097152}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.asked) + " bytes asked");
    const long before = address_space_kb();
    {
      HelperMemory memory(c.asked);
      const std::span<char> bytes = memory.bytes();
      ASSERT_EQ(bytes.size(), c.size);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes.data()) % (uintptr_t{1} << 21), 0u);
      bytes.front() = 'a';
      bytes.back() = 'z';
      EXPECT_EQ(bytes.front() + bytes.back(), 'a' + 'z');
      // The spare that it was mapped with is given back.
      EXPECT_EQ(address_space_kb() - before, static_cast<long>(c.size / 1024));
    }
    EXPECT_EQ(address_space_kb(), before);
  }
  EXPECT_TRUE(HelperMemory(0).bytes().empty());
}

TEST(HelperMemory, EmptyWhereTheSystemRefusesIt) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // An address space a megabyte larger than the child's own: no room for 64 MB.
    const rlim_t limit = static_cast<rlim_t>(address_space_kb() + 1024) * 1024;
    const rlimit bound{limit, limit};
    if (::setrlimit(RLIMIT_AS, &bound) != 0) ::_exit(2);
    HelperMemory memory(size_t{64} << 20);
    ::_exit(memory.bytes().empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace obr
