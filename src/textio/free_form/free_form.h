// Free-form reading of numbers: a read fills a list of integer and real targets with values
// separated by blanks, tabs, commas or line ends, taking as many lines as it needs. Every read
// starts on a fresh line, and what stands behind its last value on its last line is ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace obr {

class Channel;

struct FreeFormTarget {
  enum class Type : uint8_t { integer, real };

  static FreeFormTarget of(int32_t& v) { return {Type::integer, &v, nullptr}; }
  static FreeFormTarget of(double& v) { return {Type::real, nullptr, &v}; }

  Type type;
  int32_t* integer;
  double* real;
};

enum class ReadResult { ok, end_of_file };

// What a read does when the file ends before its last value: end the run with the
// end-of-file diagnostic, or return ReadResult::end_of_file to a caller that handles it.
enum class AtEndOfFile : bool { fail_run, return_end };

// The values that stood on a line, counted as a read takes them: each value, each null value
// and each repetition of a repeat, up to a slash; and whether the last of them was the plain
// text 0. A reader compares them with what the line's layout holds, to tell the user of lines
// that carry more or fewer values than their read takes.
struct LineValues {
  int64_t number = 0;  // the line's number in its file; 0 when the read found no line
  int32_t count = 0;
  bool last_is_zero = false;
};

LineValues count_line_values(std::string_view line);

// Reads the targets from the input file on the channel. A null value, a slash or a repeated
// null leaves targets unchanged. The end of the file is handled as `at_end` says; a value
// that cannot be read ends the run with the syntax or the conversion diagnostic. When
// `first_line` is given, it receives the values of the read's first line.
ReadResult read_free_form(Channel& channel, std::span<const FreeFormTarget> targets,
                          AtEndOfFile at_end, LineValues* first_line = nullptr);

// The values of a line of plain reals, which must be followed by LINE_SLACK readable bytes;
// false when it is not such a line.
bool read_plain_reals(std::string_view line, std::span<double> values);

}  // namespace obr
