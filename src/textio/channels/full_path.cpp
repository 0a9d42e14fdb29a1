// Lexical path resolution for the diagnostics. The path is only shown, never opened, so it is
// built from the text: a name that reaches its file through a symbolic link shows as given.
#include "textio/channels/full_path.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

namespace obr {

namespace {

std::string working_directory() {
  std::vector<char> buffer(4096);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data());
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::string normalize_absolute_path(std::string_view path) {
  std::vector<std::string_view> steps;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string_view::npos) next = path.size();
    std::string_view step = path.substr(pos, next - pos);
    if (step == "..") {
      if (!steps.empty()) steps.pop_back();
    } else if (!step.empty() && step != ".") {
      steps.push_back(step);
    }
    pos = next + 1;
  }
  std::string result;
  for (std::string_view step : steps) {
    result += '/';
    result += step;
  }
  return result.empty() ? std::string("/") : result;
}

std::string full_path(std::string_view name) {
  if (!name.empty() && name.front() == '/') return normalize_absolute_path(name);
  std::string directory = working_directory();
  // Without a working directory (it was removed under us) the name is the best we can show.
  if (directory.empty()) return std::string(name);
  return normalize_absolute_path(directory + "/" + std::string(name));
}

}  // namespace obr
