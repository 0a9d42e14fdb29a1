// A sample line in columns converted at once, any other read by the free-form reader.
#include "input/sample_line.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "input/read_observer.h"
#include "store/record_store.h"
#include "textio/channels/channel.h"
#include "textio/free_form/free_form.h"
#include "textio/free_form/sample_columns.h"

namespace obr {

namespace {

void convert_columns_line(RecordStore& store, const char* bytes, int r, int j) {
  RecordStore::SampleThousandths thousandths;
  if (sample_columns_thousandths(bytes, thousandths.data())) {
    store.set_sample_thousandths(r, j, thousandths);
    return;
  }
  // A negative zero cannot be told in thousandths: the general conversion keeps it. Every
  // value of a line in columns lies in the thousandths' range, so no other value is kept.
  RecordStore::Sample values{};
  read_plain_reals(std::string_view(bytes, SAMPLE_COLUMNS_LENGTH), values);
  store.set_sample_values(r, j, values);
}

}  // namespace

bool read_sample_line(Channel& channel, RecordStore& store, int r, int j, ReadObserver& observer) {
  const std::string_view unread = channel.unread_input();
  if (const size_t length = sample_columns_length(unread); length != 0) {
    convert_columns_line(store, unread.data(), r, j);
    channel.take_line(length);
    return true;
  }
  RecordStore::Sample values = store.sample_values(r, j);
  const FreeFormTarget targets[] = {FreeFormTarget::of(values[0]), FreeFormTarget::of(values[1]),
                                    FreeFormTarget::of(values[2]), FreeFormTarget::of(values[3]),
                                    FreeFormTarget::of(values[4])};
  LineValues line;
  const ReadResult result = read_free_form(channel, targets, AtEndOfFile::return_end, &line);
  store.set_sample_values(r, j, values);
  note_line_fit(observer, InputFile::raw_record_file, line, r, std::ssize(targets),
                TrailingZero::allowed, result);
  return result != ReadResult::end_of_file;
}

int take_columns_lines(Channel& channel, RecordStore& store, int r, int j, int last) {
  if (j > last) return 0;
  int32_t thousandths[5 * MAX_SAMPLES];
  size_t bytes;
  const size_t most = std::min(static_cast<size_t>(last - j + 1), static_cast<size_t>(MAX_SAMPLES));
  const auto taken =
      static_cast<int>(sample_columns_lines(channel.unread_input(), most, thousandths, bytes));
  store.set_samples_thousandths(r, j, thousandths, taken);
  channel.take_lines(bytes, taken);
  return taken;
}

}  // namespace obr
