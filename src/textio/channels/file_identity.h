// A file as the system knows it: its device and inode, the same through every name, link and
// descriptor of the one file. The output's identity is compared with the inputs' before the
// output is opened, so that no input is ever written.
#pragma once

#include <sys/stat.h>

#include <span>
#include <string_view>

namespace obr {

struct FileIdentity {
  bool known = false;  // false: no such file, or its status could not be had
  bool character_device = false;
  dev_t device = 0;
  ino_t inode = 0;
};

FileIdentity identity_of(const struct stat& status);
// The file that an open of the composed name would reach now (blanks trimmed, links
// followed), without opening it; unknown when there is none.
FileIdentity identity_of_name(std::string_view composed_name);

// Whether writing `output` would write one of `inputs`. A character device (a terminal,
// /dev/null) is no file that writing destroys, so it may be both.
bool is_one_of(const FileIdentity& output, std::span<const FileIdentity> inputs);

}  // namespace obr
