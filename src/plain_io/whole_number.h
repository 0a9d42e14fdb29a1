// Whole numbers in plain decimal digits, as the options and OBR_THREADS give them and as the
// kernel writes them: no sign, no blank, nothing but digits.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace obr {

// The number that `text` spells, when it is one or more digits and at most `most`.
inline std::optional<uint64_t> whole_number(std::string_view text, uint64_t most) {
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<uint64_t>(c - '0');
    if (digit > most || value > (most - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace obr
