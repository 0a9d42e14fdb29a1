// The fixed-field line reader over arbitrary bytes, and the layout writers over arbitrary
// values: every line has its layout's length, and every real field is the exact rounding of
// its value (checked against the C library) or asterisks; the writer of many fields at once
// gives on every path the fields of the one-by-one writer.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "formats/file_layouts.h"
#include "fuzz/memory_file.h"
#include "fuzz/run_ended.h"
#include "store/record_store.h"
#include "textio/channels/channel_table.h"
#include "textio/fixed_field/f7_3_words.h"
#include "textio/fixed_field/field_format.h"
#include "textio/fixed_field/fixed_line.h"
#include "textio/fixed_field/layout_writer.h"

namespace {

template <typename T>
T take(const uint8_t*& data, size_t& size) {
  T value{};
  const size_t n = size < sizeof value ? size : sizeof value;
  std::memcpy(&value, data, n);
  data += n;
  size -= n;
  return value;
}

void check_real_field(double value) {
  char field[7];
  obr::format_real_field(field, 7, 3, value);
  std::string expected(7, '*');
  if (std::isfinite(value)) {
    char text[400];
    std::snprintf(text, sizeof text, "%.3f", value);
    std::string s(text);
    bool negative = s[0] == '-';
    if (negative) s.erase(0, 1);
    if (s.find_first_not_of("0.") == std::string::npos) negative = false;
    if (negative) s.insert(0, "-");
    if (s.size() <= 7) expected = std::string(7 - s.size(), ' ') + s;
  }
  if (std::string(field, 7) != expected) std::abort();
}

void build_every_layout(const uint8_t* data, size_t size) {
  const obr::Layout* layouts[] = {&obr::FILE_NUMBER_LAYOUT, &obr::HEADER1_LAYOUT,
                                  &obr::HEADER1_AZ90_LAYOUT, &obr::HEADER1_AZ0_LAYOUT,
                                  &obr::HEADER2_LAYOUT};
  for (const obr::Layout* layout : layouts) {
    obr::FieldValue values[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    for (size_t k = 0; k < layout->data_items; ++k) values[k] = take<int32_t>(data, size);
    char line[64];
    if (obr::build_fixed_line(line, *layout, {values, layout->data_items}) != layout->line_length) {
      std::abort();
    }
    if (layout == &obr::HEADER2_LAYOUT) {
      char compiled[64];
      obr::build_layout_line<obr::HEADER2_LAYOUT>(compiled,
                                                  std::span<const obr::FieldValue, 8>(values, 8));
      if (std::memcmp(line, compiled, 32) != 0) std::abort();
    }
  }
  obr::FieldValue samples[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
  for (obr::FieldValue& v : samples) {
    v = take<double>(data, size);
    check_real_field(v.real);
  }
  char line[64];
  if (obr::build_fixed_line(line, obr::SAMPLE_LAYOUT, samples) != 42) std::abort();
  char compiled[64];
  obr::build_layout_line<obr::SAMPLE_LAYOUT>(compiled, samples);
  if (std::memcmp(line, compiled, 42) != 0) std::abort();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const obr::FieldValue header[] = {text};
  if (obr::build_fixed_line(line, obr::FILE_HEADER_LAYOUT, header) != 55) std::abort();
}

// The input's words as numbers of thousandths, folded mostly into and around the range of the
// field: every path of the writer of many fields gives what the one-by-one path gives.
void write_many_fields(const uint8_t* data, size_t size) {
  int32_t thousandths[64];
  const size_t count = std::min(size / sizeof(int32_t), std::size(thousandths));
  std::memcpy(thousandths, data, count * sizeof(int32_t));
  for (size_t k = 0; k < count; ++k) {
    if (thousandths[k] % 7 != 0) thousandths[k] %= 1100000;
  }
  const int32_t below_all = obr::RecordStore::last_mark();
  uint64_t expected[64];
  const bool fits = obr::f7_3_words_detail::one_by_one(thousandths, count, below_all, expected);
  auto check = [&](bool (*write)(const int32_t*, size_t, int32_t, uint64_t*)) {
    uint64_t words[64];
    if (write(thousandths, count, below_all, words) != fits) std::abort();
    if (fits && std::memcmp(words, expected, count * sizeof(uint64_t)) != 0) std::abort();
  };
  check(obr::f7_3_words_detail::baseline);
  if (obr::f7_3_words_detail::avx2_usable()) check(obr::f7_3_words_detail::avx2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  build_every_layout(data, size);
  write_many_fields(data, size);
  // One table for every input, so that its line buffer is allocated once.
  static obr::ChannelTable table;
  obr::Channel& channel = table.channel(1);
  obr::fuzzing::attach_memory_file(channel, data, size);
  std::array<char, 3> first;
  std::array<char, 2> second;
  std::array<char, 55> header;
  const std::span<char> names[] = {first, second};
  const std::span<char> header_target[] = {header};
  try {
    for (;;) {
      obr::read_fixed_line(channel, obr::CONTROL_NAMES_LAYOUT, names);
      obr::read_fixed_line(channel, obr::FILE_HEADER_LAYOUT, header_target);
    }
  } catch (const obr::fuzzing::RunEnded& end) {
    if (end.status != 24) std::abort();  // only the end of the file ends these reads
  }
  return 0;
}
