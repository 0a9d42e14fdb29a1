// The free-form reader: a scan over the current line that finds each value, handles commas,
// repeats and the slash, and hands each value to its target's conversion.
#include "textio/free_form.h"

#include <array>
#include <cstdlib>
#include <string_view>

#include "textio/byte_classes.h"
#include "textio/channel.h"
#include "textio/channel_table.h"
#include "textio/diagnostics.h"
#include "textio/number_conversion.h"
#include "textio/plain_value.h"
#include "textio/word_scan.h"

namespace obr {

namespace {

enum class ValueClass { numeric, logical, quoted };

inline bool is_blank(char c) {
  return c == ' ' || c == '\t';
}
inline bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
inline bool is_logical_letter(char c) {
  return c == 'T' || c == 't' || c == 'F' || c == 'f';
}

ValueClass classify(const char* p, const char* end) {
  if (*p == '\'' || *p == '"') return ValueClass::quoted;
  if (is_logical_letter(*p)) return ValueClass::logical;
  if (*p == '.' && p + 1 < end && is_logical_letter(p[1])) return ValueClass::logical;
  return ValueClass::numeric;
}

// The end of the value that begins at p: the next blank, tab, comma, slash or line end, and
// for a numeric value also the next '*'. A value holds at least its first character.
const char* end_of_value(const char* p, const char* end, ValueClass value_class) {
  const bool stops_at_star = value_class == ValueClass::numeric;
  for (++p; p < end; ++p) {
    const char c = *p;
    if (c == ' ' || c == '\t' || c == ',' || c == '/' || (stops_at_star && c == '*')) break;
  }
  return p;
}

void give_value(Channel& channel, const FreeFormTarget& target, ValueClass value_class,
                std::string_view value) {
  if (value_class == ValueClass::quoted) fail_run(channel, Diagnostic::input_conversion);
  if (value_class == ValueClass::logical) {
    const char letter = value.front() == '.' ? value[1] : value.front();
    const bool truth = letter == 'T' || letter == 't';
    if (target.type == FreeFormTarget::Type::integer) {
      *target.integer = truth ? -1 : 0;
    } else {
      *target.real = truth ? -1.0 : 0.0;
    }
    return;
  }
  const bool plain = target.type == FreeFormTarget::Type::integer
                         ? plain_integer(value.data(), value.size(), *target.integer)
                         : plain_real(value.data(), value.size(), *target.real);
  if (plain) return;
  const Conversion status = target.type == FreeFormTarget::Type::integer
                                ? convert_integer(value, *target.integer)
                                : convert_real(value, *target.real);
  if (status == Conversion::syntax_error) fail_run(channel, Diagnostic::syntax);
  if (status == Conversion::conversion_error) fail_run(channel, Diagnostic::input_conversion);
}

ReadResult end_of_file(Channel& channel, bool end_branch) {
  if (!end_branch) fail_run(channel, Diagnostic::end_of_file);
  return ReadResult::end_of_file;
}

// Passes over blanks and tabs a word at a time; the line's slack makes the loads safe.
const char* skip_blanks(const char* p, const char* end) {
  while (p < end) {
    const unsigned blanks = word_scan::leading_blanks(word_scan::load_word(p));
    p += blanks;
    if (blanks < 8) break;
  }
  return p < end ? p : end;
}

// Parses the repeat count of digits [p, star); counts beyond the targets are never used.
int64_t repeat_count(const char* p, const char* star) {
  int64_t count = 0;
  for (; p < star; ++p) {
    if (count < 1000000000) count = count * 10 + (*p - '0');
  }
  return count;
}

// The bits from `first` up to `stop`, below 64.
uint64_t bit_range(unsigned first, unsigned stop) {
  return ((uint64_t{1} << stop) - 1) & ~((uint64_t{1} << first) - 1);
}

// The common read in one step: every value on the read's first line, separated by blanks
// and tabs, and each of them a plain value. The values' places and forms come from the line's
// byte classes: the starts and ends of all values are known at once, so each value is checked
// and converted independently of the others. Returns false, perhaps having set some targets,
// when the general reader must do the read; it sets them the same way.
bool read_line_of_plain_values(std::string_view line, std::span<const FreeFormTarget> targets) {
  const ByteClasses c = classify_bytes(line);
  const uint64_t filled = ~c.blank;
  uint64_t starts = filled & ~(filled << 1);
  // The blank after each value; a value that reaches the 64th byte has none, as it may go on.
  uint64_t stops = c.blank & (filled << 1);
  for (const FreeFormTarget& target : targets) {
    if (stops == 0) return false;
    const unsigned start = static_cast<unsigned>(__builtin_ctzll(starts));
    const unsigned stop = static_cast<unsigned>(__builtin_ctzll(stops));
    starts &= starts - 1;
    stops &= stops - 1;
    const bool negative = (c.minus >> start) & 1;
    const unsigned first = start + static_cast<unsigned>(negative | ((c.plus >> start) & 1));
    const size_t n = stop - first;
    if (n - 1 >= 8) return false;  // no digits, or too many for one word
    const uint64_t value_bits = bit_range(first, stop);
    const uint64_t points = c.point & value_bits;
    if (((c.digit | points) & value_bits) != value_bits || (points & (points - 1)) != 0) {
      return false;
    }
    const uint64_t word = word_scan::load_word(line.data() + first);
    if (target.type == FreeFormTarget::Type::real) {
      const size_t point = points != 0 ? __builtin_ctzll(points) - first : n;
      if (n == 1 && point == 0) return false;  // a period alone
      *target.real = plain_digits_value(word, n, point, negative);
    } else {
      if (points != 0) return false;
      const int32_t value =
          static_cast<int32_t>(word_scan::digits_value(word, static_cast<unsigned>(n)));
      *target.integer = negative ? -value : value;
    }
  }
  return true;
}

// The same for a read of reals only, leaner: one test covers the bytes of all the values, so
// what remains for each value is its place, its period and its conversion.
bool read_line_of_plain_reals(std::string_view line, std::span<double> values) {
  const ByteClasses c = classify_bytes(line);
  const uint64_t filled = ~c.blank;
  uint64_t starts = filled & ~(filled << 1);
  uint64_t stops = c.blank & (filled << 1);
  uint64_t last_stop = stops;
  for (size_t k = 1; k < values.size(); ++k) last_stop &= last_stop - 1;
  if (last_stop == 0) return false;  // fewer values, or one that may go on past 64 bytes
  const uint64_t read = (last_stop & (~last_stop + 1)) - 1;  // the bytes before the last stop
  const uint64_t signs = (c.minus | c.plus) & read;
  if (((c.digit | c.point | c.blank | signs) & read) != read || (signs & ~starts) != 0) {
    return false;
  }
  for (double& value : values) {
    const unsigned start = static_cast<unsigned>(__builtin_ctzll(starts));
    const unsigned stop = static_cast<unsigned>(__builtin_ctzll(stops));
    starts &= starts - 1;
    stops &= stops - 1;
    const unsigned first = start + static_cast<unsigned>((signs >> start) & 1);
    const size_t n = stop - first;
    if (n - 1 >= 8) return false;  // no digits, or too many for one word
    const uint64_t points = c.point & bit_range(first, stop);
    if ((points & (points - 1)) != 0) return false;
    const size_t point = points != 0 ? __builtin_ctzll(points) - first : n;
    if (n == 1 && point == 0) return false;  // a period alone
    value = plain_digits_value(word_scan::load_word(line.data() + first), n, point,
                               (c.minus >> start) & 1);
  }
  return true;
}

// The whole grammar, from the read's first line on.
ReadResult read_values(Channel& channel, std::string_view line,
                       std::span<const FreeFormTarget> targets, bool end_branch) {
  const char* p = line.data();
  const char* end = p + line.size();
  // Set right after a value: a comma that follows then only closes it.
  bool after_value = false;
  size_t next = 0;
  while (next < targets.size()) {
    for (;;) {
      p = skip_blanks(p, end);
      if (p < end) break;
      if (!channel.next_line(line)) return end_of_file(channel, end_branch);
      p = line.data();
      end = p + line.size();
    }
    const char c = *p;
    if (c == ',') {
      ++p;
      if (!after_value) ++next;  // a null value
      after_value = false;
      continue;
    }
    if (c == '/') break;  // the remaining targets stay as they are
    after_value = true;
    if (is_digit(c)) {
      const char* q = p + 1;
      while (q < end && is_digit(*q)) ++q;
      if (q < end && *q == '*') {
        const int64_t count = repeat_count(p, q);
        if (count == 0) fail_run(channel, Diagnostic::syntax);
        const size_t covered = static_cast<size_t>(
            count < static_cast<int64_t>(targets.size() - next) ? count : targets.size() - next);
        p = q + 1;
        if (p == end || is_blank(*p) || *p == ',' || *p == '/') {
          next += covered;  // repeated nulls
          continue;
        }
        const ValueClass value_class = classify(p, end);
        const char* value_end = end_of_value(p, end, value_class);
        const std::string_view value(p, static_cast<size_t>(value_end - p));
        for (size_t k = 0; k < covered; ++k)
          give_value(channel, targets[next + k], value_class, value);
        next += covered;
        p = value_end;
        continue;
      }
    }
    const ValueClass value_class = classify(p, end);
    const char* value_end = end_of_value(p, end, value_class);
    give_value(channel, targets[next++], value_class,
               std::string_view(p, static_cast<size_t>(value_end - p)));
    p = value_end;
  }
  return ReadResult::ok;
}

}  // namespace

ReadResult read_free_form(Channel& channel, std::span<const FreeFormTarget> targets,
                          bool end_branch) {
  TraceScope scope(channel.table().trace(), "read_free_form", &channel);
  std::string_view line;
  if (!channel.next_line(line)) return end_of_file(channel, end_branch);
  if (!targets.empty() && read_line_of_plain_values(line, targets)) return ReadResult::ok;
  return read_values(channel, line, targets, end_branch);
}

ReadResult read_free_form_reals(Channel& channel, std::span<double> values, bool end_branch) {
  TraceScope scope(channel.table().trace(), "read_free_form", &channel);
  std::string_view line;
  if (!channel.next_line(line)) return end_of_file(channel, end_branch);
  if (!values.empty() && read_line_of_plain_reals(line, values)) return ReadResult::ok;
  if (values.size() > MAX_REALS) std::abort();  // a caller's error, not the input's
  std::array<FreeFormTarget, MAX_REALS> targets;
  for (size_t k = 0; k < values.size(); ++k) targets[k] = FreeFormTarget::of(values[k]);
  return read_values(channel, line, std::span(targets.data(), values.size()), end_branch);
}

}  // namespace obr
