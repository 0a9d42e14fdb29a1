// The classes of the first 64 bytes of a line as bit masks, bit k for byte k: blanks and tabs,
// digits, periods and signs. With them the reader finds every value of a line and checks its
// form without looking at a byte twice. Bytes past the end of the line count as blanks.
#pragma once

#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace obr {

struct ByteClasses {
  uint64_t blank = 0;
  uint64_t digit = 0;
  uint64_t point = 0;
  uint64_t minus = 0;
  uint64_t plus = 0;
};

// The plain definition, a byte at a time.
inline ByteClasses classify_bytes_one_by_one(std::string_view line) {
  const size_t window = line.size() < 64 ? line.size() : 64;
  ByteClasses c;
  for (size_t k = 0; k < 64; ++k) {
    const uint64_t bit = uint64_t{1} << k;
    if (k >= window) {
      c.blank |= bit;
      continue;
    }
    const char b = line[k];
    if (b == ' ' || b == '\t') c.blank |= bit;
    if (b >= '0' && b <= '9') c.digit |= bit;
    if (b == '.') c.point |= bit;
    if (b == '-') c.minus |= bit;
    if (b == '+') c.plus |= bit;
  }
  return c;
}

// The same, 16 bytes at a time where the machine has a vector unit. It loads the 64 bytes from
// the line's start whatever its length, which the line's slack makes readable.
inline ByteClasses classify_bytes(std::string_view line) {
#if defined(__SSE2__)
  ByteClasses c;
  const auto block = [&c, data = line.data()](int k) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * k));
    const auto bits = [k](__m128i mask) {
      return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(mask))) << (16 * k);
    };
    const __m128i from_zero = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
    c.blank |= bits(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')),
                                 _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t'))));
    c.digit |= bits(_mm_cmpeq_epi8(_mm_min_epu8(from_zero, _mm_set1_epi8(9)), from_zero));
    c.point |= bits(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.')));
    c.minus |= bits(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('-')));
    c.plus |= bits(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('+')));
  };
  block(0);
  block(1);
  block(2);
  block(3);
  if (line.size() < 64) {
    const uint64_t past = ~uint64_t{0} << line.size();
    c.blank |= past;
    c.digit &= ~past;
    c.point &= ~past;
    c.minus &= ~past;
    c.plus &= ~past;
  }
  return c;
#else
  return classify_bytes_one_by_one(line);
#endif
}

}  // namespace obr
