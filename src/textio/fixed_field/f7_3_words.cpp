// The words of many F7.3 fields from thousandths, in vector lanes of 32 bits, each lane one
// value: the magnitude split into its integer part and its decimals, those two put side by
// side as the halves of the lane, and both halves split into three digits at once. A half then
// gives the four bytes of its half of the word: the blank or the period and the first digit,
// and the other two digits; the integer half drops its leading zeros, the sign standing just
// before its first digit. Signs of measured values are random, so everything is done with
// masks, never with branches.
#include "textio/fixed_field/f7_3_words.h"

#include <cstring>

#include "textio/fixed_field/fixed_point.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace obr {

namespace f7_3_words_detail {

bool one_by_one(const int32_t* thousandths, size_t count, int32_t below_all, uint64_t* words) {
  unsigned overflowed = 0;
  bool taken = true;
  for (size_t k = 0; k < count; ++k) {
    taken &= thousandths[k] > below_all;
    words[k] = fixed_point::blank_and_f7_3_of_thousandths(thousandths[k], overflowed);
  }
  return taken && overflowed == 0;
}

#if defined(__x86_64__)

namespace {

// The constants of the arithmetic, the same in every lane. The integer part is the magnitude
// times 0.001f, truncated: exact for every magnitude below 10^6, the float product staying
// below the next whole number (the tests go through every magnitude). Within a half below
// 1000, x * 656 >> 16 is x / 100, and y * 6554 >> 16 is y / 10 for y below 100.
constexpr int32_t MOST_POSITIVE = 999999;  // 999.999 and -99.999 fill the field
constexpr int32_t MOST_NEGATIVE = 99999;
constexpr int32_t HALF_BYTES = 0x302e3020;  // "' ', '0'" in the integer half, "'.', '0'" above
constexpr int16_t DIGIT_PAIR = 0x3030;
constexpr int32_t INTEGER_HALF = 0xffff;
constexpr int32_t MINUS_OVER_BLANK = '-' - ' ';

}  // namespace

bool baseline(const int32_t* thousandths, size_t count, int32_t below_all, uint64_t* words) {
  if (count < 4) return one_by_one(thousandths, count, below_all, words);
  const __m128i below = _mm_set1_epi32(below_all);
  __m128i taken = _mm_set1_epi32(-1);
  // Four values at a time; the last four overlap the ones before when the count is no multiple
  // of four, and give their words again.
  for (size_t start = 0;; start += 4) {
    if (start + 4 > count) start = count - 4;
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(thousandths + start));
    const __m128i negative = _mm_srai_epi32(t, 31);
    const __m128i magnitude = _mm_sub_epi32(_mm_xor_si128(t, negative), negative);
    const __m128i most =
        _mm_sub_epi32(_mm_set1_epi32(MOST_POSITIVE),
                      _mm_and_si128(negative, _mm_set1_epi32(MOST_POSITIVE - MOST_NEGATIVE)));
    taken = _mm_and_si128(
        taken, _mm_andnot_si128(_mm_cmpgt_epi32(magnitude, most), _mm_cmpgt_epi32(t, below)));
    const __m128i integer =
        _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(magnitude), _mm_set1_ps(0.001f)));
    const __m128i decimals =
        _mm_sub_epi32(magnitude, _mm_madd_epi16(integer, _mm_set1_epi32(1000)));
    const __m128i x = _mm_or_si128(integer, _mm_slli_epi32(decimals, 16));
    const __m128i hundreds = _mm_mulhi_epu16(x, _mm_set1_epi16(656));
    const __m128i below_hundred = _mm_sub_epi16(x, _mm_mullo_epi16(hundreds, _mm_set1_epi16(100)));
    const __m128i tens = _mm_mulhi_epu16(below_hundred, _mm_set1_epi16(6554));
    const __m128i ones = _mm_sub_epi16(below_hundred, _mm_mullo_epi16(tens, _mm_set1_epi16(10)));
    __m128i first = _mm_add_epi16(_mm_slli_epi16(hundreds, 8), _mm_set1_epi32(HALF_BYTES));
    __m128i second =
        _mm_add_epi16(_mm_or_si128(tens, _mm_slli_epi16(ones, 8)), _mm_set1_epi16(DIGIT_PAIR));
    // Below 100 the hundreds digit is a blank, or the minus from 10 on; below 10 the tens digit
    // is the sign. '0' less 16 is the blank.
    const __m128i integer_half = _mm_set1_epi32(INTEGER_HALF);
    const __m128i below_100 = _mm_and_si128(_mm_cmpgt_epi16(_mm_set1_epi16(100), x), integer_half);
    const __m128i below_10 = _mm_and_si128(_mm_cmpgt_epi16(_mm_set1_epi16(10), x), integer_half);
    const __m128i minus = _mm_and_si128(negative, _mm_set1_epi32(MINUS_OVER_BLANK));
    first = _mm_sub_epi16(first, _mm_and_si128(below_100, _mm_set1_epi16(0x1000)));
    first = _mm_add_epi16(
        first, _mm_andnot_si128(below_10, _mm_and_si128(below_100, _mm_slli_epi16(minus, 8))));
    second = _mm_sub_epi16(second, _mm_and_si128(below_10, _mm_set1_epi16(0x0010)));
    second = _mm_add_epi16(second, _mm_and_si128(below_10, minus));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(words + start), _mm_unpacklo_epi16(first, second));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(words + start + 2),
                     _mm_unpackhi_epi16(first, second));
    if (start + 4 == count) break;
  }
  return _mm_movemask_epi8(taken) == 0xffff;
}

// The same, eight values at a time.
__attribute__((target("avx2"))) bool avx2(const int32_t* thousandths, size_t count,
                                          int32_t below_all, uint64_t* words) {
  if (count < 8) return baseline(thousandths, count, below_all, words);
  const __m256i below = _mm256_set1_epi32(below_all);
  __m256i taken = _mm256_set1_epi32(-1);
  for (size_t start = 0;; start += 8) {
    if (start + 8 > count) start = count - 8;
    const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(thousandths + start));
    const __m256i negative = _mm256_srai_epi32(t, 31);
    const __m256i magnitude = _mm256_abs_epi32(t);
    const __m256i most = _mm256_sub_epi32(
        _mm256_set1_epi32(MOST_POSITIVE),
        _mm256_and_si256(negative, _mm256_set1_epi32(MOST_POSITIVE - MOST_NEGATIVE)));
    taken = _mm256_and_si256(taken, _mm256_andnot_si256(_mm256_cmpgt_epi32(magnitude, most),
                                                        _mm256_cmpgt_epi32(t, below)));
    const __m256i integer =
        _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(magnitude), _mm256_set1_ps(0.001f)));
    const __m256i decimals =
        _mm256_sub_epi32(magnitude, _mm256_madd_epi16(integer, _mm256_set1_epi32(1000)));
    const __m256i x = _mm256_or_si256(integer, _mm256_slli_epi32(decimals, 16));
    const __m256i hundreds = _mm256_mulhi_epu16(x, _mm256_set1_epi16(656));
    const __m256i below_hundred =
        _mm256_sub_epi16(x, _mm256_mullo_epi16(hundreds, _mm256_set1_epi16(100)));
    const __m256i tens = _mm256_mulhi_epu16(below_hundred, _mm256_set1_epi16(6554));
    const __m256i ones =
        _mm256_sub_epi16(below_hundred, _mm256_mullo_epi16(tens, _mm256_set1_epi16(10)));
    __m256i first = _mm256_add_epi16(_mm256_slli_epi16(hundreds, 8), _mm256_set1_epi32(HALF_BYTES));
    __m256i second = _mm256_add_epi16(_mm256_or_si256(tens, _mm256_slli_epi16(ones, 8)),
                                      _mm256_set1_epi16(DIGIT_PAIR));
    const __m256i integer_half = _mm256_set1_epi32(INTEGER_HALF);
    const __m256i below_100 =
        _mm256_and_si256(_mm256_cmpgt_epi16(_mm256_set1_epi16(100), x), integer_half);
    const __m256i below_10 =
        _mm256_and_si256(_mm256_cmpgt_epi16(_mm256_set1_epi16(10), x), integer_half);
    const __m256i minus = _mm256_and_si256(negative, _mm256_set1_epi32(MINUS_OVER_BLANK));
    first = _mm256_sub_epi16(first, _mm256_and_si256(below_100, _mm256_set1_epi16(0x1000)));
    first = _mm256_add_epi16(
        first,
        _mm256_andnot_si256(below_10, _mm256_and_si256(below_100, _mm256_slli_epi16(minus, 8))));
    second = _mm256_sub_epi16(second, _mm256_and_si256(below_10, _mm256_set1_epi16(0x0010)));
    second = _mm256_add_epi16(second, _mm256_and_si256(below_10, minus));
    // The unpacking works in each 128-bit half: values 0, 1, 4, 5 and 2, 3, 6, 7.
    const __m256i low = _mm256_unpacklo_epi16(first, second);
    const __m256i high = _mm256_unpackhi_epi16(first, second);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + start),
                        _mm256_permute2x128_si256(low, high, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + start + 4),
                        _mm256_permute2x128_si256(low, high, 0x31));
    if (start + 8 == count) break;
  }
  return _mm256_movemask_epi8(taken) == -1;
}

bool avx2_usable() {
  return __builtin_cpu_supports("avx2");
}

#else

bool baseline(const int32_t* thousandths, size_t count, int32_t below_all, uint64_t* words) {
  return one_by_one(thousandths, count, below_all, words);
}
bool avx2(const int32_t* thousandths, size_t count, int32_t below_all, uint64_t* words) {
  return one_by_one(thousandths, count, below_all, words);
}
bool avx2_usable() {
  return false;
}

#endif

}  // namespace f7_3_words_detail

bool f7_3_words(const int32_t* thousandths, size_t count, int32_t below_all, uint64_t* words) {
  using namespace f7_3_words_detail;
  return avx2_usable() ? avx2(thousandths, count, below_all, words)
                       : baseline(thousandths, count, below_all, words);
}

}  // namespace obr
