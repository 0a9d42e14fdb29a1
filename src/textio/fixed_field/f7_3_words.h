// The "1X,F7.3" words of many values in thousandths at once, for the sample lines, which are
// most of the output: eight values at a time where the processor has AVX2, four with the
// x86-64 baseline, one by one elsewhere. Every path gives the words of
// blank_and_f7_3_of_thousandths; the tests hold each to it over every number of thousandths.
#pragma once

#include <cstddef>
#include <cstdint>

namespace obr {

// words[k] = fixed_point::blank_and_f7_3_of_thousandths(thousandths[k]) for every k below
// `count`, and true, when every value is above `below_all` and fits its field; false, with the
// words undefined, when one does not.
bool f7_3_words(const int32_t* thousandths, size_t count, int32_t below_all, uint64_t* words);

namespace f7_3_words_detail {

// The paths one by one, for the tests; `avx2` only where avx2_usable().
bool one_by_one(const int32_t* thousandths, size_t count, int32_t below_all, uint64_t* words);
bool baseline(const int32_t* thousandths, size_t count, int32_t below_all, uint64_t* words);
bool avx2(const int32_t* thousandths, size_t count, int32_t below_all, uint64_t* words);
bool avx2_usable();

}  // namespace f7_3_words_detail

}  // namespace obr
