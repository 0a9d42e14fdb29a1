// The free-form reader over arbitrary bytes: the first bytes choose a list of integer and
// real targets, the rest is the file. Reads repeat until the end of the file or a diagnostic.
// When the targets are five reals, the file is read again by the sample lines' read of lines
// in columns; it must give the same values and end in the same way. The file's bytes are also
// read as lines in columns many at a time, on every path, and one by one, which must agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/memory_file.h"
#include "fuzz/run_ended.h"
#include "textio/channels/channel_table.h"
#include "textio/free_form/free_form.h"
#include "textio/free_form/sample_columns.h"

namespace {

// The bits of every value read, read after read, and how the reads ended: 0 at the end of
// the file, or the status of the diagnostic.
struct Outcome {
  std::vector<uint64_t> bits;
  int status = 0;
  bool operator==(const Outcome&) const = default;
};

// One table for every input, so that its line buffer is allocated once.
obr::Channel& input_channel(const uint8_t* data, size_t size) {
  static obr::ChannelTable table;
  obr::Channel& channel = table.channel(1);
  obr::fuzzing::attach_memory_file(channel, data, size);
  return channel;
}

// Reads the file by read(channel) until it returns false, noting the reals after each read.
template <typename Read>
Outcome read_all(const uint8_t* data, size_t size, const std::vector<double>& reals, Read read) {
  Outcome outcome;
  obr::Channel& channel = input_channel(data, size);
  try {
    // Every read consumes at least one line, so this ends.
    while (read(channel)) {
      for (double v : reals) {
        uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        outcome.bits.push_back(b);
      }
    }
    channel.close();
  } catch (const obr::fuzzing::RunEnded& ended) {
    outcome.status = ended.status;
  }
  return outcome;
}

// The reading of many lines in columns at once, on every path, takes the lines that the
// recognition by classes and the conversion a word at a time take one by one.
void check_lines_paths(const uint8_t* data, size_t size) {
  namespace detail = obr::sample_columns_detail;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  bytes.append(64, '\0');  // the slack of a line buffer
  const std::string_view unread(bytes.data(), size);
  constexpr size_t MOST = 120;
  int32_t expected[5 * MOST];
  size_t expected_lines = 0;
  size_t at = 0;
  for (; expected_lines < MOST; ++expected_lines) {
    const size_t length = detail::sample_columns_length_by_classes(unread.substr(at));
    if (length == 0 || !detail::sample_columns_thousandths_by_words(
                           bytes.data() + at, expected + 5 * expected_lines)) {
      break;
    }
    at += length;
  }
  auto check = [&](size_t (*read)(std::string_view, size_t, int32_t*, size_t&)) {
    int32_t thousandths[5 * MOST];
    size_t taken_bytes = 0;
    if (read(unread, MOST, thousandths, taken_bytes) != expected_lines || taken_bytes != at ||
        std::memcmp(thousandths, expected, 5 * expected_lines * sizeof(int32_t)) != 0) {
      std::abort();
    }
  };
  check(detail::sample_columns_lines_baseline);
  if (detail::avx2_usable()) check(detail::sample_columns_lines_avx2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  check_lines_paths(data + 2, size - 2);
  // Byte 0: the number of targets (0 to 15); byte 1: their types, a bit each, repeating.
  const size_t count = data[0] & 15;
  const uint8_t types = data[1];
  std::vector<int32_t> integers(count, 0);
  std::vector<double> reals(count, 0.0);
  std::vector<obr::FreeFormTarget> targets;
  bool all_reals = count > 0;
  for (size_t k = 0; k < count; ++k) {
    const bool real = (types >> (k % 8)) & 1;
    all_reals = all_reals && real;
    targets.push_back(real ? obr::FreeFormTarget::of(reals[k])
                           : obr::FreeFormTarget::of(integers[k]));
  }
  const Outcome general = read_all(data + 2, size - 2, reals, [&](obr::Channel& channel) {
    return obr::read_free_form(channel, targets, obr::AtEndOfFile::return_end) ==
           obr::ReadResult::ok;
  });
  if (!all_reals || count != 5) return 0;

  // The sample lines' read: a line in columns is taken from the unread bytes and converted
  // to thousandths (or by the general conversion for a negative zero); any other by the reader.
  reals.assign(count, 0.0);
  const Outcome columns = read_all(data + 2, size - 2, reals, [&](obr::Channel& channel) {
    const std::string_view unread = channel.unread_input();
    if (obr::sample_columns_length(unread) !=
        obr::sample_columns_detail::sample_columns_length_by_classes(unread)) {
      std::abort();  // the two recognitions of a line in columns agree
    }
    if (const size_t length = obr::sample_columns_length(unread); length != 0) {
      int32_t thousandths[5];
      if (obr::sample_columns_thousandths(unread.data(), thousandths)) {
        for (size_t k = 0; k < 5; ++k) reals[k] = thousandths[k] / 1e3;
      } else if (!obr::read_plain_reals({unread.data(), obr::SAMPLE_COLUMNS_LENGTH}, reals)) {
        std::abort();  // a line in columns is a line of plain values
      }
      channel.take_line(length);
      return true;
    }
    return obr::read_free_form(channel, targets, obr::AtEndOfFile::return_end) ==
           obr::ReadResult::ok;
  });
  if (!(columns == general)) std::abort();
  return 0;
}
