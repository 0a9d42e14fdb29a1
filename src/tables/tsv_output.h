// A tab-separated table written to standard output: a header line of column names, then rows.
// Reals are written so that they read back as the very same double; a value that is not there
// is written NaN, which spreadsheets, pandas and R read as a missing number.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace obr {

class TsvOutput {
 public:
  explicit TsvOutput(std::span<const std::string_view> columns);
  TsvOutput(const TsvOutput&) = delete;
  TsvOutput& operator=(const TsvOutput&) = delete;

  void integer(int64_t value);
  void real(double value);
  void absent();
  // Control characters, which would break the table, are shown as '?'.
  void text(std::string_view value);
  void end_row();
  // Writes what is buffered; a failed write ends the process with status 38.
  void finish();

 private:
  void separate();
  void flush_if_full();

  std::string buffer_;
  bool row_started_ = false;
};

// Appends the digits of a real that read back as the same double: a whole number of
// thousandths (nearly every value of the files) by its decimal digits, any other by the
// shortest form; NaN for a value that is not there.
void append_exact_real(std::string& out, double value);

}  // namespace obr
