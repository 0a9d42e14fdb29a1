// Scanning eight bytes at a time: where the first non-digit or non-blank byte of a word is,
// and the value of up to seven digits, without a branch per byte. The measured values in the
// input have random lengths and signs, which defeat branch prediction one byte at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace obr::word_scan {

inline uint64_t load_word(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);  // the first byte is the lowest
  return word;
}

constexpr uint64_t BYTES(uint8_t b) {
  return 0x0101010101010101ULL * b;
}
constexpr uint64_t HIGH_BITS = BYTES(0x80);

// The high bit of each byte that is zero.
inline uint64_t zero_bytes(uint64_t word) {
  return ~(((word & BYTES(0x7f)) + BYTES(0x7f)) | word) & HIGH_BITS;
}

// The high bit of each byte that is not a digit. A byte below '0' borrows from the bytes
// above it, and one above '9' may carry into them, but never into a lower byte, so the lowest
// marked byte is always the first non-digit.
inline uint64_t non_digit_bytes(uint64_t word) {
  return ((word + BYTES(0x46)) | (word - BYTES(0x30))) & HIGH_BITS;
}

// The number of bytes before the first marked one; 8 when none is marked.
inline unsigned first_marked(uint64_t marks) {
  return marks == 0 ? 8u : static_cast<unsigned>(__builtin_ctzll(marks)) / 8;
}

// Bit k set where byte k of the word is a blank or a tab.
inline unsigned blank_byte_bits(uint64_t word) {
  const uint64_t blank = zero_bytes(word ^ BYTES(' ')) | zero_bytes(word ^ BYTES('\t'));
  // Gathers the eight high bits into the top byte; no two products meet, so nothing carries.
  return static_cast<unsigned>((blank * 0x0002040810204081ULL) >> 56);
}

// Bit k set where byte k of the block at p is a blank or a tab. The vector unit takes 16
// bytes at once where the machine has one; the word scan is the same rule for 8.
#if defined(__SSE2__)
inline constexpr size_t BLANK_BLOCK = 16;
inline uint64_t blank_block_bits(const char* p) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')),
                                     _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')));
  return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(blank)));
}
#else
inline constexpr size_t BLANK_BLOCK = 8;
inline uint64_t blank_block_bits(const char* p) {
  return blank_byte_bits(load_word(p));
}
#endif

// Blanks and tabs at the start of the word.
inline unsigned leading_blanks(uint64_t word) {
  const uint64_t blank = zero_bytes(word ^ BYTES(' ')) | zero_bytes(word ^ BYTES('\t'));
  return first_marked(~blank & HIGH_BITS);
}

// The value of the first n digits of the word, n from 0 to 8.
inline uint64_t digits_value(uint64_t word, unsigned n) {
  if (n == 0) return 0;
  // Shifting the other bytes out leaves n digits behind 8 - n leading zeros.
  uint64_t v = (word - BYTES('0')) << (8 * (8 - n));
  v = v * 10 + (v >> 8);
  v = (((v & 0x000000ff000000ffULL) * (100 + (1000000ULL << 32))) +
       (((v >> 16) & 0x000000ff000000ffULL) * (1 + (10000ULL << 32)))) >>
      32;
  return v;
}

}  // namespace obr::word_scan
