// Converting one free-form numeric value to a 32-bit integer or a 64-bit real. A value that
// breaks the numeric form is a syntax error; a well-formed one that cannot be converted to
// its target is a conversion error.
#pragma once

#include <cstdint>
#include <string_view>

namespace obr {

enum class Conversion { ok, syntax_error, conversion_error };

// Reals: an optional sign, digits with at most one period, then an optional exponent (a
// letter with an optional sign and digits, or a sign and digits). The first 27 significant
// digits count; the result is the nearest double. Overflow is a conversion error; a magnitude
// below the smallest double gives zero.
Conversion convert_real(std::string_view value, double& out);

// Integers: a value with neither period nor exponent letter is an optional sign and digits
// in the 32-bit range; any other is converted as a real and truncated toward zero, and must
// then lie in the range as well.
Conversion convert_integer(std::string_view value, int32_t& out);

}  // namespace obr
