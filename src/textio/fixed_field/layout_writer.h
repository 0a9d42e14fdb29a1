// Lines built from a layout known at compile time: every item's column and value index are
// constants, so a line becomes straight-line code, one formatter call per field and plain
// stores for the blanks and the fixed text. The same rules as build_fixed_line, which stays
// the general writer; a test holds the two to the same bytes.
#pragma once

#include <array>
#include <cstring>
#include <span>
#include <utility>

#include "textio/channels/channel.h"
#include "textio/fixed_field/field_format.h"
#include "textio/fixed_field/fixed_line.h"
#include "textio/fixed_field/fixed_point.h"
#include "textio/fixed_field/layout.h"

namespace obr {

namespace layout_writer_detail {

template <const Layout& L>
struct Plan {
  // The column at which each item starts, and the value each data item takes (or -1).
  static constexpr std::array<size_t, Layout::MAX_ITEMS> columns = [] {
    std::array<size_t, Layout::MAX_ITEMS> c{};
    size_t column = 0;
    for (size_t k = 0; k < L.item_count; ++k) {
      c[k] = column;
      column += static_cast<size_t>(L.items[k].width);
    }
    return c;
  }();
  static constexpr std::array<int, Layout::MAX_ITEMS> value_index = [] {
    std::array<int, Layout::MAX_ITEMS> v{};
    int next = 0;
    for (size_t k = 0; k < L.item_count; ++k) {
      v[k] = takes_value(L.items[k].kind) ? next++ : -1;
    }
    return v;
  }();
};

constexpr bool is_f7_3(const LayoutItem& item) {
  return item.kind == ItemKind::real && item.width == 7 && item.digits == 3;
}

// "1X,F7.3", the pair that makes up the sample lines: written as one word.
template <const Layout& L, size_t I>
constexpr bool starts_blank_and_f7_3() {
  return I + 1 < L.item_count && L.items[I].kind == ItemKind::skip && L.items[I].width == 1 &&
         is_f7_3(L.items[I + 1]);
}
template <const Layout& L, size_t I>
constexpr bool ends_blank_and_f7_3() {
  if constexpr (I == 0) {
    return false;
  } else {
    return starts_blank_and_f7_3<L, I - 1>();
  }
}

// A data item's field on its own; 1 when it is written as asterisks, else 0.
template <const Layout& L, size_t I>
inline unsigned put_data_item(char* out, const FieldValue& value) {
  constexpr LayoutItem item = L.items[I];
  constexpr size_t width = static_cast<size_t>(item.width);
  bool fits = false;
  if constexpr (item.kind == ItemKind::real) {
    if (value.kind == FieldValue::Kind::real) {
      fits = format_real_field(out, item.width, item.digits, value.real);
    }
  } else if constexpr (item.kind == ItemKind::integer) {
    if (value.kind == FieldValue::Kind::integer) {
      fits = format_integer_field(out, item.width, item.digits, value.integer);
    }
  } else {
    if (value.kind == FieldValue::Kind::text) fits = format_text_field(out, item.width, value.text);
  }
  if (!fits) std::memset(out, '*', width);
  return fits ? 0 : 1;
}

// Item I of the line; 1 when it is a field written as asterisks, else 0.
template <const Layout& L, size_t I>
inline unsigned put_item(char* line, const FieldValue* values) {
  constexpr LayoutItem item = L.items[I];
  char* const out = line + Plan<L>::columns[I];
  if constexpr (starts_blank_and_f7_3<L, I>()) {
    // Written with the field that follows.
  } else if constexpr (ends_blank_and_f7_3<L, I>()) {
    const FieldValue& value = values[Plan<L>::value_index[I]];
    uint64_t word;
    unsigned overflowed = 0;
    if (value.kind == FieldValue::Kind::real &&
        fixed_point::blank_and_f7_3_of(value.real, word, overflowed)) {
      std::memcpy(out - 1, &word, sizeof word);
      return overflowed;
    }
    out[-1] = ' ';
    return put_data_item<L, I>(out, value);
  } else if constexpr (item.kind == ItemKind::skip) {
    std::memset(out, ' ', static_cast<size_t>(item.width));
  } else if constexpr (item.kind == ItemKind::literal) {
    std::memcpy(out, item.literal.data(), static_cast<size_t>(item.width));
  } else {
    return put_data_item<L, I>(out, values[Plan<L>::value_index[I]]);
  }
  return 0;
}

}  // namespace layout_writer_detail

// Builds the line of layout L from one value for each of its data items; returns its length
// and adds to `overflowed` the fields written as asterisks.
template <const Layout& L>
inline size_t build_layout_line(char* out, std::span<const FieldValue, L.data_items> values,
                                unsigned& overflowed) {
  overflowed += [&]<size_t... I>(std::index_sequence<I...>) {
    return (layout_writer_detail::put_item<L, I>(out, values.data()) + ... + 0u);
  }
  (std::make_index_sequence<L.item_count>{});
  return L.line_length;
}

template <const Layout& L>
inline size_t build_layout_line(char* out, std::span<const FieldValue, L.data_items> values) {
  unsigned overflowed = 0;
  return build_layout_line<L>(out, values, overflowed);
}

// Builds the line and adds it with its terminator to `lines`: the output file on a channel,
// or a LineBlock. Returns the fields written as asterisks.
template <const Layout& L, typename Lines>
inline unsigned write_layout_line(Lines& lines, std::span<const FieldValue, L.data_items> values) {
  unsigned overflowed = 0;
  char* out = lines.begin_line(L.line_length);
  lines.end_line(build_layout_line<L>(out, values, overflowed));
  return overflowed;
}

}  // namespace obr
