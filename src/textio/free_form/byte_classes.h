// The classes of the first bytes of a line as bit masks, bit k for byte k: blanks and tabs,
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
  uint64_t blank = 0;  // a blank or a tab
  uint64_t space = 0;  // a blank alone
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
      c.space |= bit;
      continue;
    }
    const char b = line[k];
    if (b == ' ' || b == '\t') c.blank |= bit;
    if (b == ' ') c.space |= bit;
    if (b >= '0' && b <= '9') c.digit |= bit;
    if (b == '.') c.point |= bit;
    if (b == '-') c.minus |= bit;
    if (b == '+') c.plus |= bit;
  }
  return c;
}

// The classes of the 16 * BLOCKS bytes at `p`, all readable, 16 bytes at a time where the
// machine has a vector unit. A caller that uses only some of the classes pays for those only,
// the others being left out when the function is inlined.
template <unsigned BLOCKS>
inline ByteClasses classify_blocks(const char* p) {
  static_assert(BLOCKS >= 1 && BLOCKS <= 4);
#if defined(__SSE2__)
  ByteClasses c;
  for (unsigned k = 0; k < BLOCKS; ++k) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const auto bits = [k](__m128i mask) {
      return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(mask))) << (16 * k);
    };
    const __m128i from_zero = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
    const __m128i space = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '));
    c.space |= bits(space);
    c.blank |= bits(_mm_or_si128(space, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t'))));
    c.digit |= bits(_mm_cmpeq_epi8(_mm_min_epu8(from_zero, _mm_set1_epi8(9)), from_zero));
    c.point |= bits(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.')));
    c.minus |= bits(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('-')));
    c.plus |= bits(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('+')));
  }
  return c;
#else
  return classify_bytes_one_by_one(std::string_view(p, 16 * BLOCKS));
#endif
}

// The classes of a line's first 64 bytes. It loads the 64 bytes from the line's start
// whatever its length, which the line's slack makes readable.
inline ByteClasses classify_bytes(std::string_view line) {
  ByteClasses c = classify_blocks<4>(line.data());
  if (line.size() < 64) {
    const uint64_t past = ~uint64_t{0} << line.size();
    c.blank |= past;
    c.space |= past;
    c.digit &= ~past;
    c.point &= ~past;
    c.minus &= ~past;
    c.plus &= ~past;
  }
  return c;
}

}  // namespace obr
