// The option grammar: -h, --help, --version, --check, -j N, -jN, --jobs N, --jobs=N, --report,
// --report=long, --table=KIND, and "--" before directories whose names begin with a dash.
#include "cli/options.h"

#include <optional>
#include <string_view>

#include "plain_io/whole_number.h"

namespace obr {

namespace {

// Turns the argument words into Options, or into the message for the first misuse met. One pass
// sorts each word into a directory or an option, and an option with a separate value takes the
// next word itself by moving the shared position on. Combinations that do not go together are
// checked after the pass, so the order of the words does not affect them.
constexpr unsigned MOST_JOBS = 1u << 20;

UsageError misuse(const std::string& what) {
  return {"obr: " + what + "; see obr --help"};
}

// A positive whole number in plain decimal digits, at most MOST_JOBS.
std::optional<unsigned> job_count(std::string_view text) {
  const std::optional<uint64_t> value = whole_number(text, MOST_JOBS);
  // Zero is refused because a `jobs` of 0 in Options already means that no number was given.
  if (!value || *value == 0) return std::nullopt;
  return static_cast<unsigned>(*value);
}

class Parser {
 public:
  explicit Parser(const std::vector<std::string>& arguments) : arguments_(arguments) {}

  std::variant<Options, UsageError> parse() {
    bool only_directories = false;
    for (next_ = 0; next_ < arguments_.size();) {
      const std::string& word = arguments_[next_++];
      // An empty word and a lone "-" are shorter than two characters and count as directories.
      // After "--" this test comes first, so a second "--" is a directory too.
      if (only_directories || word.size() < 2 || word[0] != '-') {
        options_.directories.push_back(word);
      } else if (word == "--") {
        only_directories = true;
      } else if (std::optional<UsageError> error = take_option(word)) {
        return *error;
      }
    }
    if (options_.table && options_.directories.size() > 1)
      return misuse("--table reads one data set directory");
    if (options_.table && options_.report != ReportForm::none)
      return misuse("--table and --report do not go together");
    return options_;
  }

 private:
  std::optional<UsageError> take_option(const std::string& word) {
    if (word == "-h" || word == "--help") {
      // Parsing goes on after this, so a misuse later on the line still wins over the help.
      options_.help = true;
    } else if (word == "--version") {
      options_.version = true;
    } else if (word == "--check") {
      options_.mode = RunMode::check;
    } else if (word == "--report") {
      options_.report = ReportForm::counts;
    } else if (word.starts_with("--report=")) {
      if (word != "--report=long") return misuse("bad value '" + word.substr(9) + "' for --report");
      options_.report = ReportForm::long_form;
    } else if (word.starts_with("--table=")) {
      options_.table = table_kind_named(std::string_view(word).substr(8));
      // Checked at once, since an empty `table` would otherwise look as if no table had been asked
      // for.
      if (!options_.table) return misuse("bad value '" + word.substr(8) + "' for --table");
    } else if (word == "-j" || word == "--jobs") {
      if (next_ == arguments_.size()) return misuse("option " + word + " needs a value");
      // The next word is the value whatever it looks like: "-j --check" is refused as a bad
      // number, not read as two options.
      return take_jobs(word, arguments_[next_++]);
    } else if (word.starts_with("--jobs=")) {
      return take_jobs("--jobs", word.substr(7));
    } else if (word.starts_with("-j")) {
      // Comes after the exact "-j" above, which would otherwise give an empty value here. "-j4"
      // gives "4", while "-jobs" gives "obs" and is refused.
      return take_jobs("-j", word.substr(2));
    } else {
      return misuse("unknown option '" + word + "'");
    }
    return std::nullopt;
  }

  std::optional<UsageError> take_jobs(const std::string& option, const std::string& value) {
    std::optional<unsigned> jobs = job_count(value);
    if (!jobs) {
      return misuse("bad value '" + value + "' for " + option + ": a whole number from 1 to " +
                    std::to_string(MOST_JOBS) + " is needed");
    }
    // When the option is repeated, the last number stands.
    options_.jobs = *jobs;
    return std::nullopt;
  }

  const std::vector<std::string>& arguments_;
  size_t next_ = 0;
  Options options_;
};

}  // namespace

std::variant<Options, UsageError> parse_options(const std::vector<std::string>& arguments) {
  return Parser(arguments).parse();
}

}  // namespace obr
