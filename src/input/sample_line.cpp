// A sample line in columns at once, any other by the free-form reader.
#include "input/sample_line.h"

#include <string_view>

#include "input/read_observer.h"
#include "store/record_store.h"
#include "textio/channels/channel.h"
#include "textio/free_form/free_form.h"
#include "textio/free_form/sample_columns.h"

namespace obr {

namespace {

void store_values(RecordStore& store, int r, int j, std::string_view plain) {
  RecordStore::Sample values{};
  read_plain_reals(plain, values);
  store.set_sample_values(r, j, values);
}

}  // namespace

bool read_sample_line(Channel& channel, RecordStore& store, int r, int j, ReadObserver& observer) {
  const std::string_view unread = channel.unread_input();
  if (const size_t length = sample_columns_length(unread); length != 0) {
    // A negative zero cannot be told in thousandths: the general conversion keeps it.
    if (!sample_columns_thousandths(unread.data(), store.sample_thousandths[r][j].data())) {
      store_values(store, r, j, unread.substr(0, SAMPLE_COLUMNS_LENGTH));
    }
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
  note_line_fit(observer, InputFile::raw_record_file, line, r, 5, true, result);
  return result != ReadResult::end_of_file;
}

}  // namespace obr
