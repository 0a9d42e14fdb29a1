// Fixed-field layouts in their written notation, such as "(5(1X,F7.3),1X,'0')", translated
// at compile time into a flat list of items, so that a line is built or read by one pass over
// the list with no parsing at run time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace obr {

enum class ItemKind : uint8_t {
  text,     // Aw
  integer,  // Iw or Iw.m
  real,     // Fw.d
  skip,     // nX
  literal,  // 'text'
};

// Aw, Iw and Fw.d take a value each; nX and literals stand in the line by themselves.
constexpr bool takes_value(ItemKind kind) {
  return kind == ItemKind::text || kind == ItemKind::integer || kind == ItemKind::real;
}

struct LayoutItem {
  ItemKind kind = ItemKind::skip;
  int width = 0;   // columns of the field; for a literal, its length
  int digits = 0;  // Iw.m: at least m digits; Fw.d: d decimals
  std::string_view literal;
};

struct Layout {
  static constexpr size_t MAX_ITEMS = 48;

  std::string_view notation;
  std::array<LayoutItem, MAX_ITEMS> items{};
  size_t item_count = 0;
  size_t data_items = 0;   // items that take a value
  size_t line_length = 0;  // columns of a line built with every value supplied
};

namespace layout_detail {

class Parser {
 public:
  constexpr Parser(std::string_view text, Layout& layout) : text_(text), layout_(layout) {}

  constexpr void parse() {
    expect('(');
    parse_list();
    expect(')');
    if (pos_ != text_.size()) throw std::invalid_argument("text after the layout");
  }

 private:
  constexpr bool at(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
  constexpr bool at_digit() const {
    return pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9';
  }
  constexpr void expect(char c) {
    if (!at(c)) throw std::invalid_argument("unexpected character in layout");
    ++pos_;
  }
  constexpr int number() {
    if (!at_digit()) throw std::invalid_argument("number expected in layout");
    int value = 0;
    while (at_digit()) value = value * 10 + (text_[pos_++] - '0');
    return value;
  }
  constexpr void add(const LayoutItem& item) {
    if (layout_.item_count == Layout::MAX_ITEMS) throw std::invalid_argument("layout too long");
    layout_.items[layout_.item_count++] = item;
    if (takes_value(item.kind)) {
      ++layout_.data_items;
    }
    layout_.line_length += static_cast<size_t>(item.width);
  }

  constexpr void parse_list() {
    parse_item();
    while (at(',')) {
      ++pos_;
      parse_item();
    }
  }

  constexpr void parse_item() {
    if (at('\'')) {
      ++pos_;
      size_t start = pos_;
      while (pos_ < text_.size() && text_[pos_] != '\'') ++pos_;
      std::string_view literal = text_.substr(start, pos_ - start);
      expect('\'');
      add({ItemKind::literal, static_cast<int>(literal.size()), 0, literal});
      return;
    }
    int count = at_digit() ? number() : 1;
    if (at('(')) {
      ++pos_;
      size_t first = layout_.item_count;
      parse_list();
      expect(')');
      size_t last = layout_.item_count;
      for (int k = 1; k < count; ++k) {
        for (size_t j = first; j < last; ++j) add(layout_.items[j]);
      }
      return;
    }
    if (at('X')) {
      ++pos_;
      add({ItemKind::skip, count, 0, {}});
      return;
    }
    ItemKind kind = ItemKind::text;
    if (at('A')) {
      kind = ItemKind::text;
    } else if (at('I')) {
      kind = ItemKind::integer;
    } else if (at('F')) {
      kind = ItemKind::real;
    } else {
      throw std::invalid_argument("unknown layout item");
    }
    ++pos_;
    int width = number();
    int digits = kind == ItemKind::integer ? 1 : 0;
    if (at('.')) {
      ++pos_;
      digits = number();
    } else if (kind == ItemKind::real) {
      throw std::invalid_argument("Fw.d needs its decimals");
    }
    for (int k = 0; k < count; ++k) add({kind, width, digits, {}});
  }

  std::string_view text_;
  Layout& layout_;
  size_t pos_ = 0;
};

}  // namespace layout_detail

// Translates a layout notation; a malformed notation is a compile-time error.
consteval Layout make_layout(std::string_view notation) {
  Layout layout;
  layout.notation = notation;
  layout_detail::Parser(notation, layout).parse();
  return layout;
}

}  // namespace obr
