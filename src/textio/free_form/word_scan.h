// Scanning eight bytes at a time: which bytes of a word are zero or not digits, where the
// first non-blank byte is, and the value of up to eight digits, without a branch per byte. The
// measured values in the input have random lengths and signs, which defeat branch prediction one
// byte at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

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
