// Sample lines in columns with AVX2, one after the other: the first four fields of a line in one
// vector and the fifth in another, checked against their columns as the baseline does it two
// fields at a time, and converted from the same vectors, each field's digits weighted and summed
// into its integer part times 1000 and its decimals.
#include "textio/free_form/sample_columns.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace obr::sample_columns_detail {

#if defined(__x86_64__)

namespace {

#define OBR_AVX2 __attribute__((target("avx2"), always_inline)) inline

// A field's bytes XORed with " 000.000": zeros where the blank and the period stand, 0 to 9
// where its digits do; the most each may then be, the integer part's first two columns left
// to the classes; the columns that are not those two, and not the first of them.
constexpr char FIELD_PATTERN[8] = {' ', '0', '0', '0', '.', '0', '0', '0'};
constexpr char FIELD_MOST[8] = {0, -1, -1, 9, 0, 9, 9, 9};
constexpr char NOT_INTEGER[8] = {-1, 0, 0, -1, -1, -1, -1, -1};
constexpr char NOT_FIRST[8] = {-1, 0, -1, -1, -1, -1, -1, -1};
// The weights of a field's digits, for the pairs that maddubs sums, and of those pairs.
constexpr char DIGIT_WEIGHTS[8] = {0, 100, 10, 1, 0, 100, 10, 1};

OBR_AVX2 __m256i in_every_field(const char (&bytes)[8]) {
  int64_t word;
  __builtin_memcpy(&word, bytes, sizeof word);
  return _mm256_set1_epi64x(word);
}

// All ones in each byte that holds what its column allows, as columns_bits gives it.
OBR_AVX2 __m256i columns_ok(__m256i v) {
  const __m256i t = _mm256_xor_si256(v, in_every_field(FIELD_PATTERN));
  const __m256i fixed = _mm256_cmpeq_epi8(_mm256_min_epu8(t, in_every_field(FIELD_MOST)), t);
  const __m256i digit = _mm256_cmpeq_epi8(_mm256_min_epu8(t, _mm256_set1_epi8(9)), t);
  const __m256i space = _mm256_cmpeq_epi8(v, _mm256_set1_epi8(' '));
  const __m256i sign_or_digit = _mm256_or_si256(digit, _mm256_cmpeq_epi8(v, _mm256_set1_epi8('-')));
  const __m256i in_class =
      _mm256_or_si256(_mm256_or_si256(space, sign_or_digit), in_every_field(NOT_INTEGER));
  // The shift moves bytes within each 16, and a field never crosses 16 bytes.
  const __m256i ordered = _mm256_or_si256(_mm256_or_si256(space, _mm256_srli_si256(digit, 1)),
                                          in_every_field(NOT_FIRST));
  return _mm256_and_si256(fixed, _mm256_and_si256(in_class, ordered));
}

// Each field's value in the low half of its 64 bits; false when one is a negative zero.
OBR_AVX2 bool field_values(__m256i v, __m256i& values, unsigned low_halves) {
  const __m256i d = _mm256_sub_epi8(v, _mm256_set1_epi8('0'));
  const __m256i digits =
      _mm256_and_si256(d, _mm256_cmpeq_epi8(_mm256_min_epu8(d, _mm256_set1_epi8(9)), d));
  const __m256i thousands = _mm256_set1_epi64x(0x0001000103e803e8);  // 1000, 1000, 1, 1
  const __m256i halves =
      _mm256_madd_epi16(_mm256_maddubs_epi16(digits, in_every_field(DIGIT_WEIGHTS)), thousands);
  const __m256i magnitude = _mm256_add_epi32(halves, _mm256_srli_epi64(halves, 32));
  // A minus stands only in the integer part: all ones in the 64 bits of a field that has one.
  const __m256i positive =
      _mm256_cmpeq_epi64(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('-')), _mm256_setzero_si256());
  const __m256i negative = _mm256_xor_si256(positive, _mm256_set1_epi32(-1));
  values = _mm256_sub_epi32(_mm256_xor_si256(magnitude, negative), negative);
  const __m256i negative_zero =
      _mm256_and_si256(negative, _mm256_cmpeq_epi32(magnitude, _mm256_setzero_si256()));
  return (static_cast<unsigned>(_mm256_movemask_epi8(negative_zero)) & low_halves) == 0;
}

}  // namespace

__attribute__((target("avx2"))) size_t sample_columns_lines_avx2(std::string_view unread,
                                                                 size_t most, int32_t* thousandths,
                                                                 size_t& bytes) {
  const char* const begin = unread.data();
  size_t k = 0;
  size_t at = 0;
  for (; k < most && unread.size() - at >= VALUES_LENGTH + 1; ++k) {
    const char* p = begin + at;
    const __m256i four = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i fifth =
        _mm256_zextsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 4 * WIDTH)));
    if (static_cast<unsigned>(_mm256_movemask_epi8(columns_ok(four))) != 0xffffffff ||
        (_mm256_movemask_epi8(columns_ok(fifth)) & 0xff) != 0xff) {
      break;
    }
    const size_t length = line_end_length(p, unread.size() - at);
    __m256i values;
    __m256i value5;
    if (length == 0 || !field_values(four, values, 0x0f0f0f0f) ||
        !field_values(fifth, value5, 0x0f)) {
      break;
    }
    const __m256i packed =
        _mm256_permutevar8x32_epi32(values, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(thousandths), _mm256_castsi256_si128(packed));
    thousandths[4] = _mm256_cvtsi256_si32(value5);
    thousandths += FIELDS;
    at += length;
  }
  bytes = at;
  return k;
}

#undef OBR_AVX2

#else

size_t sample_columns_lines_avx2(std::string_view unread, size_t most, int32_t* thousandths,
                                 size_t& bytes) {
  return sample_columns_lines_baseline(unread, most, thousandths, bytes);
}

#endif

}  // namespace obr::sample_columns_detail
