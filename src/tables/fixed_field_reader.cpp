// The fields of a written line, checked column by column; the numbers are converted by the
// free-form conversion, which takes every form that the field writers give.
#include "tables/fixed_field_reader.h"

#include <cstdint>

#include "textio/free_form/number_conversion.h"

namespace obr {

namespace {

// A right-justified number: blanks, then a value with no blank inside it; a real with as many
// decimals as its field has.
bool read_number(const LayoutItem& item, std::string_view field, ReadField& out) {
  const size_t first = field.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  const std::string_view value = field.substr(first);
  if (value.find(' ') != std::string_view::npos) return false;
  if (value.find_first_not_of('*') == std::string_view::npos) {
    if (first != 0) return false;  // asterisks fill the whole field
    out = {0.0, true};
    return true;
  }
  if (item.kind == ItemKind::integer) {
    if (value.find_first_of(".eEdDqQ") != std::string_view::npos) return false;
    int32_t integer = 0;
    if (convert_integer(value, integer) != Conversion::ok) return false;
    out = {static_cast<double>(integer), false};
    return true;
  }
  const size_t period = value.find('.');
  if (period == std::string_view::npos || value.size() - period - 1 != size_t(item.digits))
    return false;
  double real = 0.0;
  if (convert_real(value, real) != Conversion::ok) return false;
  out = {real, false};
  return true;
}

}  // namespace

bool read_layout_line(const Layout& layout, std::string_view line, std::span<ReadField> fields) {
  if (line.size() != layout.line_length) return false;
  size_t column = 0;
  size_t next_field = 0;
  for (size_t k = 0; k < layout.item_count; ++k) {
    const LayoutItem& item = layout.items[k];
    const std::string_view columns = line.substr(column, static_cast<size_t>(item.width));
    column += static_cast<size_t>(item.width);
    switch (item.kind) {
      case ItemKind::skip:
        if (columns.find_first_not_of(' ') != std::string_view::npos) return false;
        break;
      case ItemKind::literal:
        if (columns != item.literal) return false;
        break;
      case ItemKind::integer:
      case ItemKind::real:
        if (next_field == fields.size()) return false;
        if (!read_number(item, columns, fields[next_field++])) return false;
        break;
      case ItemKind::text:
        return false;
    }
  }
  return next_field == fields.size();
}

}  // namespace obr
