// Turning one value into the characters of its output field. Each writer fills exactly
// `width` characters: right-justified, or asterisks when the value does not fit, and returns
// false in that case, so that the fields written as asterisks can be counted.
#pragma once

#include <cstdint>
#include <string_view>

namespace obr {

// Aw: the text right-justified, or its first w characters.
bool format_text_field(char* out, int width, std::string_view text);

// Iw.m: at least m digits (leading zeros), a minus sign for a negative value; with m = 0 a
// zero is all blanks.
bool format_integer_field(char* out, int width, int min_digits, int64_t value);

// Fw.d: the exact binary value rounded to d decimals, ties to even; no minus sign on a zero
// result; the 0 before the period only where the field has room for it. A value that is not
// finite is written as asterisks.
bool format_real_field(char* out, int width, int decimals, double value);

}  // namespace obr
