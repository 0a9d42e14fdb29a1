// Building a line from a layout and its values into a text, and reading the text fields of a
// line in a layout.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "textio/fixed_field/layout.h"

namespace obr {

class Channel;

// One value for a data item of a layout.
struct FieldValue {
  enum class Kind : uint8_t { integer, real, text };

  FieldValue(int32_t v) : kind(Kind::integer), integer(v) {}
  FieldValue(double v) : kind(Kind::real), real(v) {}
  FieldValue(std::string_view v) : kind(Kind::text), text(v) {}

  Kind kind;
  int32_t integer = 0;
  double real = 0.0;
  std::string_view text;
};

// Builds the line into `out`, which has room for layout.line_length characters; returns
// the line's length. After the last value the items up to the next data item still count.
// When `overflowed` is given, bit k is set in it for each value k written as asterisks.
size_t build_fixed_line(char* out, const Layout& layout, std::span<const FieldValue> values,
                        uint64_t* overflowed = nullptr);

// Builds the line into `out` of exactly `length` characters, blank-filled after the line.
void format_fixed_text(const Layout& layout, std::span<const FieldValue> values,
                       std::span<char> out);

// Reads the next line of the input file on the channel into the text targets, one for each
// Aw item; columns past the end of the line read as blanks. The end of the file ends the run.
void read_fixed_line(Channel& channel, const Layout& layout,
                     std::span<const std::span<char>> targets);

}  // namespace obr
