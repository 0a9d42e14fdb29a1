// An input file in memory for the fuzz harnesses, attached to a channel as if opened.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "textio/channels/channel.h"

namespace obr::fuzzing {

// One file in memory serves every input; the channel gets a descriptor of its own to close.
inline void attach_memory_file(Channel& channel, const uint8_t* data, size_t size) {
  static const int file = ::memfd_create("fuzz-input", MFD_CLOEXEC);
  if (file < 0 || ::ftruncate(file, 0) != 0) std::abort();
  size_t done = 0;
  while (done < size) {
    const ssize_t put = ::pwrite(file, data + done, size - done, static_cast<off_t>(done));
    if (put <= 0) std::abort();
    done += static_cast<size_t>(put);
  }
  if (::lseek(file, 0, SEEK_SET) != 0) std::abort();
  const int fd = ::dup(file);
  if (fd < 0) std::abort();
  channel.attach(fd, Access::read_only, "/fuzz/input");
}

}  // namespace obr::fuzzing
