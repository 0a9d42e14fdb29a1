// The sample line in columns, as the instruments write it and as this program writes it
// itself: five values of a blank and F7.3 each (` -12.345`), perhaps followed by ` 0`. Nearly
// every sample line of a data set has this form, so it is recognised at the front of the
// unread bytes, line end included, and converted in one pass of fixed positions, with no line
// split and no search for values. Anything else is left to the general reading, which gives
// the same values for these lines (the tests hold the two equal).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "textio/free_form/byte_classes.h"
#include "textio/free_form/word_scan.h"

namespace obr {

namespace sample_columns_detail {

inline constexpr size_t FIELDS = 5;
inline constexpr size_t WIDTH = 8;
inline constexpr size_t VALUES_LENGTH = FIELDS * WIDTH;

// Bit k for byte k of the line: the same place in every field.
constexpr uint64_t in_every_field(unsigned place) {
  uint64_t bits = 0;
  for (size_t k = 0; k < FIELDS; ++k) bits |= uint64_t{1} << (k * WIDTH + place);
  return bits;
}
inline constexpr uint64_t LEAD = in_every_field(0);  // the blank before each field
inline constexpr uint64_t INTEGER = in_every_field(1) | in_every_field(2);  // blank, '-' or digit
inline constexpr uint64_t POINT = in_every_field(4);
inline constexpr uint64_t DIGIT =
    in_every_field(3) | in_every_field(5) | in_every_field(6) | in_every_field(7);

// The byte classes of the first 48 bytes, bit k for byte k.
inline ByteClasses classify_columns(const char* p) {
  return classify_blocks<3>(p);
}

// Each field holds a blank, a right-justified integer part of one to three characters with
// perhaps a minus first, a period and three decimals.
inline bool fields_in_columns(const ByteClasses& c) {
  const uint64_t sign_or_digit = c.minus | c.digit;
  return (c.space & LEAD) == LEAD && (c.point & POINT) == POINT && (c.digit & DIGIT) == DIGIT &&
         ((c.space | sign_or_digit) & INTEGER) == INTEGER &&
         // a minus only after a blank and before a digit; a blank only after a blank
         (c.minus & INTEGER & ~(c.space << 1)) == 0 && (c.minus & INTEGER & ~(c.digit >> 1)) == 0 &&
         (c.space & INTEGER & ~(c.space << 1)) == 0;
}

// The bytes that the line takes with its line end: LF or CR LF after the values, or after
// " 0" behind them; 0 for none of these.
inline size_t line_end_length(const char* p, size_t available) {
  const char* q = p + VALUES_LENGTH;
  size_t length = VALUES_LENGTH;
  if (q[0] == ' ' && q[1] == '0') length += 2;
  const char* end = p + length;
  if (end[0] == '\n')
    ++length;
  else if (end[0] == '\r' && end[1] == '\n')
    length += 2;
  else
    return 0;
  return length <= available ? length : 0;
}

// Field k in thousandths, by word arithmetic; `negative` tells whether it has a minus. Blanks,
// the minus and the period have bit 4 clear and digits have it set, which picks the digits out.
inline int32_t field_thousandths(const char* p, unsigned k, bool& negative) {
  using word_scan::BYTES;
  const uint64_t word = word_scan::load_word(p + WIDTH * k);
  const uint64_t digits = ((word >> 4) & BYTES(1)) * 0xff;
  const uint64_t d = (word ^ BYTES('0')) & digits;  // 0, i1, i2, i3, 0, f1, f2, f3
  const uint64_t pairs = d * 10 + (d >> 8);         // two digits in each even byte
  const uint64_t halves =
      (pairs & 0x000000ff000000ffULL) * 100 + ((pairs >> 16) & 0x000000ff000000ffULL);
  const auto magnitude = static_cast<int32_t>((halves & 0xffffffff) * 1000 + (halves >> 32));
  negative = word_scan::zero_bytes(word ^ BYTES('-')) != 0;
  return negative ? -magnitude : magnitude;
}

// The conversion a word at a time, where the baseline has no vector instructions, and the
// tests' reference for the vector conversion.
inline bool sample_columns_thousandths_by_words(const char* line, int32_t* thousandths) {
  bool negative_zero = false;
  for (unsigned k = 0; k < FIELDS; ++k) {
    bool negative;
    thousandths[k] = field_thousandths(line, k, negative);
    negative_zero |= negative && thousandths[k] == 0;
  }
  return !negative_zero;
}

}  // namespace sample_columns_detail

// The bytes of the five values of a line in columns.
inline constexpr size_t SAMPLE_COLUMNS_LENGTH = sample_columns_detail::VALUES_LENGTH;

namespace sample_columns_detail {

// The recognition by byte classes: where the baseline has no vector instructions, and the
// tests' reference for the recognition below.
inline size_t sample_columns_length_by_classes(std::string_view unread) {
  if (unread.size() < VALUES_LENGTH + 1) return 0;
  if (!fields_in_columns(classify_columns(unread.data()))) return 0;
  return line_end_length(unread.data(), unread.size());
}

#if defined(__SSE2__)
// Two fields against their columns at once: a bit for each of the sixteen bytes at p that holds
// what its column allows. XORed with " 000.000" a field has zeros where the blank and the period
// stand and 0 to 9 where its digits do; the two columns before the units hold a blank, a minus
// or a digit, and the first of them a blank unless the second holds a digit.
inline unsigned columns_bits(const char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i t = _mm_xor_si128(v, _mm_setr_epi8(' ', '0', '0', '0', '.', '0', '0', '0', ' ', '0',
                                                   '0', '0', '.', '0', '0', '0'));
  const __m128i most = _mm_setr_epi8(0, -1, -1, 9, 0, 9, 9, 9, 0, -1, -1, 9, 0, 9, 9, 9);
  const __m128i fixed = _mm_cmpeq_epi8(_mm_min_epu8(t, most), t);
  const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(9)), t);
  const __m128i space = _mm_cmpeq_epi8(v, _mm_set1_epi8(' '));
  const __m128i sign_or_digit = _mm_or_si128(digit, _mm_cmpeq_epi8(v, _mm_set1_epi8('-')));
  const __m128i not_integer =
      _mm_setr_epi8(-1, 0, 0, -1, -1, -1, -1, -1, -1, 0, 0, -1, -1, -1, -1, -1);
  const __m128i not_first =
      _mm_setr_epi8(-1, 0, -1, -1, -1, -1, -1, -1, -1, 0, -1, -1, -1, -1, -1, -1);
  const __m128i in_class = _mm_or_si128(_mm_or_si128(space, sign_or_digit), not_integer);
  const __m128i ordered = _mm_or_si128(_mm_or_si128(space, _mm_srli_si128(digit, 1)), not_first);
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_and_si128(fixed, _mm_and_si128(in_class, ordered))));
}
#endif

}  // namespace sample_columns_detail

// The bytes of the sample line in columns at the front of `unread`, line end included; 0 when
// it holds none. At least 48 bytes from unread.data() on must be readable.
inline size_t sample_columns_length(std::string_view unread) {
  using namespace sample_columns_detail;
#if defined(__SSE2__)
  if (unread.size() < VALUES_LENGTH + 1) return 0;
  const char* p = unread.data();
  // The third sixteen bytes hold the fifth field and then what follows the values.
  if ((columns_bits(p) & columns_bits(p + 16) & (columns_bits(p + 32) | 0xff00)) != 0xffff) {
    return 0;
  }
  return line_end_length(p, unread.size());
#else
  return sample_columns_length_by_classes(unread);
#endif
}

// The five values of a line that sample_columns_length has accepted, in thousandths: each
// value read is exactly its number of thousandths divided by 1000. False for a line with a
// negative zero ("-0.000"), which thousandths cannot tell from zero.
inline bool sample_columns_thousandths(const char* line, int32_t* thousandths) {
  using namespace sample_columns_detail;
#if defined(__SSE2__)
  // The same arithmetic two fields at a time, in instructions of the x86-64 baseline: the
  // digits weighted and summed in pairs, then into the integer part and the decimals, then
  // into thousandths.
  const __m128i zero = _mm_setzero_si128();
  const __m128i place = _mm_setr_epi16(0, 100, 10, 1, 0, 100, 10, 1);
  const __m128i ones = _mm_set1_epi16(1);
  const __m128i scale = _mm_setr_epi16(1000, 1, 1000, 1, 1000, 1, 1000, 1);
  auto parts = [&](__m128i v) {  // the integer part and the decimals of two fields
    const __m128i d = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    const __m128i digits = _mm_and_si128(d, _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d));
    const __m128i low = _mm_madd_epi16(_mm_unpacklo_epi8(digits, zero), place);
    const __m128i high = _mm_madd_epi16(_mm_unpackhi_epi8(digits, zero), place);
    return _mm_madd_epi16(_mm_packs_epi32(low, high), ones);
  };
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line));
  const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 16));
  const __m128i third = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + 32));
  // Signs of measured values are random, so they are applied as masks, never by branches. A
  // field's minus stands in its second or third byte: shifted to the front of its eight, the
  // two bytes fall in the low half of the field's first four, which the shuffle takes for the
  // field's value.
  const __m128i minus_sign = _mm_set1_epi8('-');
  const __m128i sign_bytes = _mm_set1_epi32(0xffff);
  auto negative = [&](__m128i v) {  // all ones in the low lanes of the fields with a minus
    const __m128i at_front = _mm_srli_epi64(_mm_cmpeq_epi8(v, minus_sign), 8);
    const __m128i lanes = _mm_shuffle_epi32(at_front, _MM_SHUFFLE(3, 1, 2, 0));
    return _mm_andnot_si128(_mm_cmpeq_epi32(_mm_and_si128(lanes, sign_bytes), zero),
                            _mm_set_epi32(0, 0, -1, -1));
  };
  const __m128i magnitude_low = _mm_madd_epi16(_mm_packs_epi32(parts(first), parts(second)), scale);
  const __m128i magnitude_high = _mm_madd_epi16(_mm_packs_epi32(parts(third), zero), scale);
  const __m128i negative_low = _mm_unpacklo_epi64(negative(first), negative(second));
  const __m128i negative_high = negative(third);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(thousandths),
                   _mm_sub_epi32(_mm_xor_si128(magnitude_low, negative_low), negative_low));
  const __m128i high = _mm_sub_epi32(_mm_xor_si128(magnitude_high, negative_high), negative_high);
  thousandths[4] = _mm_cvtsi128_si32(high);
  const __m128i negative_zero =
      _mm_or_si128(_mm_and_si128(negative_low, _mm_cmpeq_epi32(magnitude_low, zero)),
                   _mm_and_si128(negative_high, _mm_cmpeq_epi32(magnitude_high, zero)));
  return _mm_movemask_epi8(negative_zero) == 0;
#else
  return sample_columns_thousandths_by_words(line, thousandths);
#endif
}

namespace sample_columns_detail {

// The lines of sample_columns_lines one after the other, in instructions of the x86-64
// baseline.
inline size_t sample_columns_lines_baseline(std::string_view unread, size_t most,
                                            int32_t* thousandths, size_t& bytes) {
  size_t k = 0;
  size_t at = 0;
  for (; k < most; ++k) {
    const size_t length = sample_columns_length(unread.substr(at));
    if (length == 0 || !sample_columns_thousandths(unread.data() + at, thousandths)) break;
    thousandths += FIELDS;
    at += length;
  }
  bytes = at;
  return k;
}

// The same with AVX2, the first four fields of a line in one vector; only where avx2_usable().
size_t sample_columns_lines_avx2(std::string_view unread, size_t most, int32_t* thousandths,
                                 size_t& bytes);

inline bool avx2_usable() {
#if defined(__x86_64__)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

}  // namespace sample_columns_detail

// Up to `most` sample lines in columns at the front of `unread`, each converted to five
// thousandths in `thousandths`, as sample_columns_length and sample_columns_thousandths would
// take them one by one: the lines taken, the first that is not in columns or holds a negative
// zero being left, and in `bytes` the bytes they take. At least 48 bytes after each line taken
// must be readable.
inline size_t sample_columns_lines(std::string_view unread, size_t most, int32_t* thousandths,
                                   size_t& bytes) {
  using namespace sample_columns_detail;
  return avx2_usable() ? sample_columns_lines_avx2(unread, most, thousandths, bytes)
                       : sample_columns_lines_baseline(unread, most, thousandths, bytes);
}

}  // namespace obr
