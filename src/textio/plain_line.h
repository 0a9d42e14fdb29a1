// The common line of a free-form read, found in one pass: values separated by blanks and tabs,
// each of them a plain value ([sign]digits[.digits], at most eight characters after the sign).
// The places and forms of all the line's values come from its byte classes at once, so the
// line is checked by a few mask tests and each value is converted independently of the others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "textio/byte_classes.h"
#include "textio/word_scan.h"

namespace obr {

// One plain value: `word` holds its n characters after the sign and what follows them, and
// `point` is the place of its period, or n when it has none.
struct PlainValue {
  uint64_t word;
  unsigned n;
  unsigned point;
  bool negative;
};

// Hands the first `count` values of the line (1 or more) to put(k, value) when they all are
// plain and lie in the first 64 bytes; put returns false to refuse one. Returns false, perhaps
// after some calls, when the line is not of that kind, so that the general reader must read it.
// The line must be followed by 64 readable bytes, as every line of a LineInput is.
template <typename Put>
[[gnu::always_inline]] inline bool read_plain_line(std::string_view line, size_t count, Put put) {
  const ByteClasses c = classify_bytes(line);
  const uint64_t filled = ~c.blank;
  uint64_t starts = filled & ~(filled << 1);
  uint64_t stops = c.blank & (filled << 1);  // the blank after each value
  uint64_t last_stop = stops;
  for (size_t k = 1; k < count; ++k) last_stop &= last_stop - 1;
  // Fewer values, or one that reaches the 64th byte and so may go on past it.
  if (last_stop == 0) return false;
  const uint64_t read = (last_stop & (~last_stop + 1)) - 1;  // the bytes before the last stop
  const uint64_t values = filled & read;
  const uint64_t signs = (c.minus | c.plus) & read;
  const uint64_t points = c.point & read;
  const uint64_t last_bytes = values & ~(values >> 1);
  // Only digits, periods and signs; a sign only first and never alone. A value's first
  // period sends a carry through the rest of the value, which a second period survives.
  // No period alone, after a sign or not.
  if ((values & ~(c.digit | points | signs)) != 0 || (signs & ~starts) != 0 ||
      (last_bytes & signs) != 0 || ((values + points) & points) != 0 ||
      (last_bytes & points & (starts | (signs << 1))) != 0) {
    return false;
  }
  for (size_t k = 0; k < count; ++k) {
    const unsigned start = static_cast<unsigned>(__builtin_ctzll(starts));
    const unsigned stop = static_cast<unsigned>(__builtin_ctzll(stops));
    starts &= starts - 1;
    stops &= stops - 1;
    const unsigned first = start + static_cast<unsigned>((signs >> start) & 1);
    const unsigned n = stop - first;
    if (n > 8) return false;  // too many characters for one word
    // The next period, when it is this value's; the bit at n stands for none.
    const unsigned point =
        static_cast<unsigned>(__builtin_ctzll((points >> first) | (uint64_t{1} << n)));
    const PlainValue value{word_scan::load_word(line.data() + first), n, point,
                           static_cast<bool>((c.minus >> start) & 1)};
    if (!put(k, value)) return false;
  }
  return true;
}

}  // namespace obr
