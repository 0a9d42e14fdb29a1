// Formatting and writing the rows of a table.
#include "tables/tsv_output.h"

#include <unistd.h>

#include <charconv>
#include <cmath>

#include "plain_io/write_all.h"
#include "report/report_table.h"
#include "run_end/exit_status.h"
#include "run_end/process_exit.h"

namespace obr {

namespace {

constexpr size_t FLUSH_BYTES = size_t{1} << 20;
// Below this limit the number of thousandths stays within about 2e12, which a double holds exactly
// and int64_t has room for.
constexpr double THOUSANDTHS_LIMIT = 2e9;

// An int64_t takes at most 20 characters with its sign, so the conversion cannot fail for want of
// room.
void append_integer(std::string& out, int64_t value) {
  char digits[24];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end.ptr);
}

}  // namespace

void append_exact_real(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (value > -THOUSANDTHS_LIMIT && value < THOUSANDTHS_LIMIT && value != 0.0) {
    const double thousandths = std::nearbyint(value * 1e3);
    // Passes only a value that its decimal text reads back to: 0.1 + 0.2 rounds to 300
    // thousandths, but 0.3 is another double, so shortest_real takes it.
    if (thousandths / 1e3 == value) {
      const auto t = static_cast<int64_t>(thousandths);
      const int64_t magnitude = t < 0 ? -t : t;
      // Written apart because a whole part of 0 would lose the sign. For -12.05, magnitude is
      // 12050: 12, then the fraction 50 as 050, cut to 05.
      if (t < 0) out += '-';
      append_integer(out, magnitude / 1000);
      const int64_t fraction = magnitude % 1000;
      if (fraction != 0) {
        const char decimals[3] = {static_cast<char>('0' + fraction / 100),
                                  static_cast<char>('0' + fraction / 10 % 10),
                                  static_cast<char>('0' + fraction % 10)};
        size_t kept = 3;
        while (decimals[kept - 1] == '0') --kept;
        out += '.';
        out.append(decimals, kept);
      }
      return;
    }
  }
  // Zero keeps its sign; the rare value that is no whole number of thousandths takes the
  // slower search for its shortest digits.
  out += value == 0.0 ? (std::signbit(value) ? "-0" : "0") : shortest_real(value);
}

TsvOutput::TsvOutput(std::span<const std::string_view> columns) {
  for (std::string_view column : columns) text(column);
  end_row();
}

// An empty cell sets row_started_ too, so the next cell still gets its tab.
void TsvOutput::separate() {
  if (row_started_) buffer_ += '\t';
  row_started_ = true;
}

void TsvOutput::integer(int64_t value) {
  separate();
  append_integer(buffer_, value);
}

void TsvOutput::real(double value) {
  separate();
  append_exact_real(buffer_, value);
}

void TsvOutput::absent() {
  separate();
  buffer_ += "NaN";
}

void TsvOutput::text(std::string_view value) {
  separate();
  for (char c : value) {
    // A tab or newline inside a cell would split the row. The cast keeps bytes from 0x80 up,
    // negative where char is signed, from counting as control characters.
    const bool control = static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    buffer_ += control ? '?' : c;
  }
}

void TsvOutput::end_row() {
  buffer_ += '\n';
  row_started_ = false;
  flush_if_full();
}

void TsvOutput::flush_if_full() {
  if (buffer_.size() >= FLUSH_BYTES) finish();
}

// Also runs whenever a row's end finds the buffer full, so it leaves the buffer empty and ready
// for more rows.
void TsvOutput::finish() {
  if (!write_all(STDOUT_FILENO, buffer_)) {
    (void)write_all(STDERR_FILENO, "obr: error during write on standard output\n");
    end_process(UNWRITTEN_OUTPUT_STATUS);
  }
  buffer_.clear();
}

}  // namespace obr
