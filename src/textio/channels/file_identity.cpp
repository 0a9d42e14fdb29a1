// Identities from the file's status, and their comparison.
#include "textio/channels/file_identity.h"

#include <cerrno>
#include <string>

#include "textio/channels/open_file.h"

namespace obr {

FileIdentity identity_of(const struct stat& status) {
  return {true, S_ISCHR(status.st_mode), status.st_dev, status.st_ino};
}

FileIdentity identity_of_name(std::string_view composed_name) {
  const std::string name(trim_blanks(composed_name));
  struct stat status;
  for (;;) {
    if (::stat(name.c_str(), &status) == 0) return identity_of(status);
    // Only an interrupted call is repeated; any other error, a missing file or a refused directory
    // alike, gives known = false, which is_one_of never matches.
    if (errno != EINTR) return {};
  }
}

bool is_one_of(const FileIdentity& output, std::span<const FileIdentity> inputs) {
  if (!output.known || output.character_device) return false;
  for (const FileIdentity& input : inputs) {
    // Inode numbers repeat between file systems: inode 12 on two devices is two files, so both
    // must agree.
    if (input.known && input.device == output.device && input.inode == output.inode) return true;
  }
  return false;
}

}  // namespace obr
