// A file as the system knows it: its device and inode, the same through every name, link and
// descriptor of the one file; and a file not there yet, by the directory entry that an open
// creating it would make. The output's identity is compared with the inputs' before the
// output is opened, so that no input is ever written.
#pragma once

#include <sys/stat.h>

#include <span>
#include <string>
#include <string_view>

namespace obr {

struct FileIdentity {
  bool known = false;  // false: no such file, or its status could not be had
  bool character_device = false;
  dev_t device = 0;
  ino_t inode = 0;
  // A name that reaches no file: the entry that an open creating the file would make, by its
  // directory's device and inode and its name there; `entry` empty when there is none to make.
  dev_t directory_device = 0;
  ino_t directory_inode = 0;
  std::string entry;
};

FileIdentity identity_of(const struct stat& status);
// The file that an open of the composed name would reach now (blanks trimmed, links
// followed), without opening it; when there is none, the entry that its creation would make.
FileIdentity identity_of_name(std::string_view composed_name);

// Whether writing `output` would write one of `inputs`: the same file, or the same entry still
// to be made, so that the output's open would create the file that the input's open then
// reads. A character device (a terminal, /dev/null) is no file that writing destroys, so it
// may be both.
bool is_one_of(const FileIdentity& output, std::span<const FileIdentity> inputs);

}  // namespace obr
