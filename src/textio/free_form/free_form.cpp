// The free-form reader: a scan over the current line that finds each value, handles commas,
// repeats and the slash, and hands each value to its target's conversion.
#include "textio/free_form/free_form.h"

#include <climits>
#include <string_view>

#include "run_end/diagnostics.h"
#include "textio/channels/channel.h"
#include "textio/channels/channel_table.h"
#include "textio/free_form/decimal_digits.h"
#include "textio/free_form/number_conversion.h"
#include "textio/free_form/plain_line.h"
#include "textio/free_form/plain_value.h"
#include "textio/free_form/word_scan.h"

namespace obr {

namespace {

enum class ValueClass { numeric, logical, quoted };

inline bool is_blank(char c) {
  return c == ' ' || c == '\t';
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

ReadResult end_of_file(Channel& channel, AtEndOfFile at_end) {
  if (at_end == AtEndOfFile::fail_run) fail_run(channel, Diagnostic::end_of_file);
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

// The common read in one step, when its first line is a line of plain values; `end` is then
// the place after its last value. Returns false, perhaps having set some targets, when the
// general reader must do the read; it sets them the same way.
bool read_line_of_plain_values(std::string_view line, std::span<const FreeFormTarget> targets,
                               size_t& end) {
  const PlainLineShape shape = locate_plain_values(line, targets.size());
  if (shape.starts == 0) return false;
  end = shape.end;
  return convert_plain_values(
      line.data(), shape, targets.size(), [targets](size_t k, const PlainValue& v) {
        const FreeFormTarget& target = targets[k];
        if (target.type == FreeFormTarget::Type::real) {
          *target.real = plain_digits_value(v.word, v.n, v.point, v.negative);
          return true;
        }
        if (v.point < v.n) return false;
        const int32_t value = static_cast<int32_t>(word_scan::digits_value(v.word, v.n));
        *target.integer = v.negative ? -value : value;
        return true;
      });
}

// The whole grammar, from the read's first line on.
ReadResult read_values(Channel& channel, std::string_view line,
                       std::span<const FreeFormTarget> targets, AtEndOfFile at_end) {
  const char* p = line.data();
  const char* end = p + line.size();
  // Set right after a value: a comma that follows then only closes it.
  bool after_value = false;
  size_t next = 0;
  while (next < targets.size()) {
    for (;;) {
      p = skip_blanks(p, end);
      if (p < end) break;
      if (!channel.next_line(line)) return end_of_file(channel, at_end);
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

LineValues count_line_values(std::string_view line) {
  LineValues found;
  int64_t count = 0;
  const char* p = line.data();
  const char* const end = p + line.size();
  bool after_value = false;  // a comma that follows a value only closes it
  for (;;) {
    while (p < end && is_blank(*p)) ++p;
    if (p == end || *p == '/') break;
    if (*p == ',') {
      ++p;
      if (!after_value) {
        ++count;  // a null value
        found.last_is_zero = false;
      }
      after_value = false;
      continue;
    }
    after_value = true;
    int64_t times = 1;
    if (is_digit(*p)) {
      const char* q = p + 1;
      while (q < end && is_digit(*q)) ++q;
      if (q < end && *q == '*') {
        times = repeat_count(p, q);
        p = q + 1;
        if (p == end || is_blank(*p) || *p == ',' || *p == '/') {
          count += times;  // repeated nulls
          found.last_is_zero = false;
          continue;
        }
      }
    }
    const char* value_end = end_of_value(p, end, classify(p, end));
    found.last_is_zero = times == 1 && value_end == p + 1 && *p == '0';
    count += times;
    p = value_end;
  }
  found.count = static_cast<int32_t>(count < INT32_MAX ? count : INT32_MAX);
  return found;
}

ReadResult read_free_form(Channel& channel, std::span<const FreeFormTarget> targets,
                          AtEndOfFile at_end, LineValues* first_line) {
  TraceScope scope(channel.table().trace(), "read_free_form", &channel);
  std::string_view line;
  if (!channel.next_line(line)) return end_of_file(channel, at_end);
  size_t end = 0;
  if (!targets.empty() && read_line_of_plain_values(line, targets, end)) {
    if (first_line != nullptr) {
      // Nothing but blanks after the values taken: the line holds exactly those.
      const std::string_view rest = line.substr(end < line.size() ? end : line.size());
      if (rest.find_first_not_of(" \t") == std::string_view::npos) {
        first_line->count = static_cast<int32_t>(targets.size());
        first_line->last_is_zero = false;
      } else {
        *first_line = count_line_values(line);
      }
      first_line->number = channel.line_number();
    }
    return ReadResult::ok;
  }
  if (first_line != nullptr) {
    *first_line = count_line_values(line);
    first_line->number = channel.line_number();
  }
  return read_values(channel, line, targets, at_end);
}

bool read_plain_reals(std::string_view line, std::span<double> values) {
  return !values.empty() &&
         read_plain_line(line, values.size(), [values](size_t k, const PlainValue& v) {
           values[k] = plain_digits_value(v.word, v.n, v.point, v.negative);
           return true;
         });
}

}  // namespace obr
