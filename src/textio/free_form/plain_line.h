// The common line of a free-form read, found in one pass: values separated by blanks and tabs,
// each of them a plain value ([sign]digits[.digits], at most eight characters after the sign).
// The places and forms of all the line's values come from its byte classes at once, so the
// line is checked by a few mask tests and each value is converted independently of the others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "textio/free_form/byte_classes.h"
#include "textio/free_form/word_scan.h"

namespace obr {

// Where a line's values stand, bit k for byte k: each value's first byte and the blank after
// its last, its sign and its period. Empty (no starts) when the line is not a line of plain
// values.
struct PlainLineShape {
  uint64_t starts = 0;
  uint64_t stops = 0;
  uint64_t signs = 0;
  uint64_t minus = 0;
  uint64_t points = 0;
  unsigned end = 0;  // the place of the blank after the last value located
};

// One plain value: `word` holds its n characters after the sign and what follows them, and
// `point` is the place of its period, or n when it has none.
struct PlainValue {
  uint64_t word;
  unsigned n;
  unsigned point;
  bool negative;
};

// The shape of the first `count` values of the line (1 or more) when they all are plain and lie
// in the first 64 bytes. The line must be followed by 64 readable bytes, as every line of a
// LineInput is.
[[gnu::always_inline]] inline PlainLineShape locate_plain_values(std::string_view line,
                                                                 size_t count) {
  const ByteClasses c = classify_bytes(line);
  const uint64_t filled = ~c.blank;
  const uint64_t starts = filled & ~(filled << 1);
  const uint64_t stops = c.blank & (filled << 1);  // the blank after each value
  uint64_t last_stop = stops;
  for (size_t k = 1; k < count; ++k) last_stop &= last_stop - 1;
  // Fewer values, or one that reaches the 64th byte and so may go on past it.
  if (last_stop == 0) return {};
  const uint64_t read = (last_stop & (~last_stop + 1)) - 1;  // the bytes before the last stop
  const uint64_t values = filled & read;
  const uint64_t signs = (c.minus | c.plus) & read;
  const uint64_t points = c.point & read;
  const uint64_t last_bytes = values & ~(values >> 1);
  // Nine bytes of a value from here on: too many, unless the first is its sign.
  const uint64_t two = values & (values >> 1);
  const uint64_t four = two & (two >> 2);
  const uint64_t nine = four & (four >> 4) & (values >> 8);
  // Only digits, periods and signs; a sign only first and never alone. A value's first
  // period sends a carry through the rest of the value, which a second period survives.
  // No period alone, after a sign or not.
  if ((values & ~(c.digit | points | signs)) != 0 || (signs & ~starts) != 0 ||
      (last_bytes & signs) != 0 || ((values + points) & points) != 0 ||
      (last_bytes & points & (starts | (signs << 1))) != 0 || (nine & ~signs) != 0) {
    return {};
  }
  return {starts & read,  stops,  signs,
          c.minus & read, points, static_cast<unsigned>(__builtin_ctzll(last_stop))};
}

// Hands the first `count` values of a located line to put(k, value); put returns false to
// refuse one, and then so does this.
template <typename Put>
[[gnu::always_inline]] inline bool convert_plain_values(const char* line,
                                                        const PlainLineShape& shape, size_t count,
                                                        Put put) {
  uint64_t starts = shape.starts;
  uint64_t stops = shape.stops;
  for (size_t k = 0; k < count; ++k) {
    const unsigned start = static_cast<unsigned>(__builtin_ctzll(starts));
    const unsigned stop = static_cast<unsigned>(__builtin_ctzll(stops));
    starts &= starts - 1;
    stops &= stops - 1;
    const unsigned first = start + static_cast<unsigned>((shape.signs >> start) & 1);
    const unsigned n = stop - first;  // 1 to 8, as located
    // The next period, when it is this value's; the bit at n stands for none.
    const unsigned point =
        static_cast<unsigned>(__builtin_ctzll((shape.points >> first) | (uint64_t{1} << n)));
    const PlainValue value{word_scan::load_word(line + first), n, point,
                           static_cast<bool>((shape.minus >> start) & 1)};
    if (!put(k, value)) return false;
  }
  return true;
}

// Both steps: false when the line is not a line of plain values or put refuses one of them.
template <typename Put>
[[gnu::always_inline]] inline bool read_plain_line(std::string_view line, size_t count, Put put) {
  const PlainLineShape shape = locate_plain_values(line, count);
  return shape.starts != 0 && convert_plain_values(line.data(), shape, count, put);
}

}  // namespace obr
