// One pass over a translated layout per line.
#include "textio/fixed_field/fixed_line.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "run_end/diagnostics.h"
#include "textio/channels/channel.h"
#include "textio/channels/channel_table.h"
#include "textio/fixed_field/field_format.h"

namespace obr {

namespace {

// False when the field is written as asterisks.
bool format_data_item(char* out, const LayoutItem& item, const FieldValue& value) {
  switch (item.kind) {
    case ItemKind::integer:
      if (value.kind == FieldValue::Kind::integer) {
        return format_integer_field(out, item.width, item.digits, value.integer);
      }
      break;
    case ItemKind::real:
      if (value.kind == FieldValue::Kind::real) {
        return format_real_field(out, item.width, item.digits, value.real);
      }
      break;
    case ItemKind::text:
      if (value.kind == FieldValue::Kind::text) {
        return format_text_field(out, item.width, value.text);
      }
      break;
    default:
      break;
  }
  // A value of the wrong kind for its item: the field cannot show it.
  std::memset(out, '*', static_cast<size_t>(item.width));
  return false;
}

// Takes the next line of the input file; the end of the file ends the run.
std::string_view next_line_or_fail(Channel& channel) {
  std::string_view line;
  if (!channel.next_line(line)) fail_run(channel, Diagnostic::end_of_file);
  return line;
}

}  // namespace

size_t build_fixed_line(char* out, const Layout& layout, std::span<const FieldValue> values,
                        uint64_t* overflowed) {
  size_t column = 0;
  size_t next_value = 0;
  for (size_t k = 0; k < layout.item_count; ++k) {
    const LayoutItem& item = layout.items[k];
    const size_t width = static_cast<size_t>(item.width);
    if (takes_value(item.kind)) {
      if (next_value == values.size()) break;
      const bool fits = format_data_item(out + column, item, values[next_value]);
      if (!fits && overflowed != nullptr) *overflowed |= uint64_t{1} << next_value;
      ++next_value;
    } else if (item.kind == ItemKind::skip) {
      // Nearly every skip is 1X; a call into the C library would cost more than the store.
      if (width == 1) {
        out[column] = ' ';
      } else {
        std::memset(out + column, ' ', width);
      }
    } else {
      std::memcpy(out + column, item.literal.data(), width);
    }
    column += width;
  }
  return column;
}

void format_fixed_text(const Layout& layout, std::span<const FieldValue> values,
                       std::span<char> out) {
  std::vector<char> line(layout.line_length);
  size_t length = build_fixed_line(line.data(), layout, values);
  size_t copied = std::min(length, out.size());
  std::memcpy(out.data(), line.data(), copied);
  std::memset(out.data() + copied, ' ', out.size() - copied);
}

void read_fixed_line(Channel& channel, const Layout& layout,
                     std::span<const std::span<char>> targets) {
  TraceScope scope(channel.table().trace(), "read_fixed_line", &channel);
  const std::string_view line = next_line_or_fail(channel);
  size_t column = 0;
  size_t next_target = 0;
  for (size_t k = 0; k < layout.item_count && next_target < targets.size(); ++k) {
    const LayoutItem& item = layout.items[k];
    const size_t width = static_cast<size_t>(item.width);
    if (item.kind == ItemKind::text) {
      const std::span<char> target = targets[next_target++];
      // The field as read, padded with blanks past the end of the line.
      std::vector<char> field(width, ' ');
      if (column < line.size()) {
        std::memcpy(field.data(), line.data() + column, std::min(width, line.size() - column));
      }
      if (width >= target.size()) {
        std::memcpy(target.data(), field.data() + (width - target.size()), target.size());
      } else {
        std::memcpy(target.data(), field.data(), width);
        std::memset(target.data() + width, ' ', target.size() - width);
      }
    }
    column += width;
  }
}

}  // namespace obr
