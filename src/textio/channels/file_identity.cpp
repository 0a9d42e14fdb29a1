// Identities from the file's status or from the entry its creation would make, and their
// comparison.
#include "textio/channels/file_identity.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "textio/channels/open_file.h"

namespace obr {

namespace {

// The most symbolic links that the system follows in one name.
constexpr int MOST_LINKS = 40;

int stat_retrying(const std::string& name, struct stat& status, bool follow) {
  for (;;) {
    const int result = follow ? ::stat(name.c_str(), &status) : ::lstat(name.c_str(), &status);
    if (result == 0 || errno != EINTR) return result;
  }
}

// What the symbolic link `name` holds; empty when it cannot be read whole.
std::string link_target(const std::string& name) {
  std::string target(PATH_MAX, '\0');
  const ssize_t length = ::readlink(name.c_str(), target.data(), target.size());
  if (length <= 0 || static_cast<size_t>(length) >= target.size()) return {};
  target.resize(static_cast<size_t>(length));
  return target;
}

// The entry `path` in its directory, when that directory is there.
FileIdentity entry_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  FileIdentity identity;
  identity.entry = slash == std::string::npos ? path : path.substr(slash + 1);
  struct stat status;
  if (identity.entry.empty() || stat_retrying(directory, status, true) != 0 ||
      !S_ISDIR(status.st_mode)) {
    return {};
  }
  identity.directory_device = status.st_dev;
  identity.directory_inode = status.st_ino;
  return identity;
}

// Where an open that creates the missing file `name` makes it: at the name itself, or at the
// end of the chain of symbolic links that the name starts, each followed as the system follows
// it (a relative one from its own directory). An output and an input that would be made at one
// entry are refused before either is opened. So nothing is created that would then have to be
// removed: a removal after the open could not tell the file that the open made from one that
// another process put there in between, and an exclusive creation at the chain's end, by the
// run itself, would pass by the system's own rules for following links.
FileIdentity entry_to_create(std::string name) {
  for (int links = 0; links <= MOST_LINKS; ++links) {
    struct stat status;
    if (stat_retrying(name, status, false) != 0) {
      return errno == ENOENT ? entry_of(name) : FileIdentity{};
    }
    if (!S_ISLNK(status.st_mode)) return {};  // put there since the look: no entry to make
    const std::string target = link_target(name);
    if (target.empty()) return {};
    const size_t slash = name.rfind('/');
    name = target.front() == '/' || slash == std::string::npos ? target
                                                               : name.substr(0, slash + 1) + target;
  }
  return {};
}

bool same_file(const FileIdentity& a, const FileIdentity& b) {
  return a.known && b.known && a.device == b.device && a.inode == b.inode;
}

bool same_entry(const FileIdentity& a, const FileIdentity& b) {
  return !a.known && !b.known && !a.entry.empty() && a.entry == b.entry &&
         a.directory_device == b.directory_device && a.directory_inode == b.directory_inode;
}

}  // namespace

FileIdentity identity_of(const struct stat& status) {
  FileIdentity identity;
  identity.known = true;
  identity.character_device = S_ISCHR(status.st_mode);
  identity.device = status.st_dev;
  identity.inode = status.st_ino;
  return identity;
}

FileIdentity identity_of_name(std::string_view composed_name) {
  const std::string name(trim_blanks(composed_name));
  struct stat status;
  if (stat_retrying(name, status, true) == 0) return identity_of(status);
  return errno == ENOENT ? entry_to_create(name) : FileIdentity{};
}

bool is_one_of(const FileIdentity& output, std::span<const FileIdentity> inputs) {
  if (output.character_device) return false;
  for (const FileIdentity& input : inputs) {
    if (same_file(output, input) || same_entry(output, input)) return true;
  }
  return false;
}

}  // namespace obr
