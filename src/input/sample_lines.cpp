// Sample lines taken in order, converted at once or on the helpers from the read buffer.
#include "input/sample_lines.h"

#include <span>
#include <string_view>

#include "store/record_store.h"
#include "store/store_memory.h"
#include "textio/channels/channel.h"
#include "textio/free_form/free_form.h"
#include "textio/free_form/plain_line.h"
#include "textio/free_form/sample_columns.h"
#include "workers/worker_pool.h"

namespace obr {

namespace {

// A plain line whose values all are whole thousandths below a million (at most six digits
// before the period and three after it): the store keeps them in the pages of thousandths
// that the loading thread faults in. Any other line is converted by the loading thread, so
// that no helper faults in a page of the store's other values.
bool in_thousandths(std::string_view plain) {
  const PlainLineShape shape = locate_plain_values(plain, RecordStore::Sample().size());
  return convert_plain_values(plain.data(), shape, RecordStore::Sample().size(),
                              [](size_t, const PlainValue& v) {
                                const unsigned integer_digits = v.point < v.n ? v.point : v.n;
                                const unsigned decimals = v.point < v.n ? v.n - 1 - v.point : 0;
                                return integer_digits <= 6 && decimals <= 3;
                              });
}

}  // namespace

SampleLines::SampleLines(Channel& channel, RecordStore& store, WorkerPool& pool)
    : channel_(channel), store_(store), pool_(pool), deferred_(pool.helpers() > 0) {
  if (deferred_) channel_.keep_blocks(this);
}

SampleLines::~SampleLines() {
  wait_for_helpers();
  if (deferred_) channel_.keep_blocks(nullptr);
}

void SampleLines::begin_record(int r, int32_t count) {
  if (deferred_ && count > 0) {
    fault_in(&store_.sample_thousandths[r][1], &store_.sample_thousandths[r][count] + 1);
  }
}

bool SampleLines::read(int r, int j) {
  const std::string_view unread = channel_.unread_input();
  if (const size_t length = sample_columns_length(unread); length != 0) {
    if (deferred_) {
      filling_.push_back({unread.data(), 0, static_cast<uint16_t>(r), static_cast<uint16_t>(j)});
    } else {
      convert_columns(unread.data(), r, j);
    }
    channel_.take_line(length);
    return true;
  }
  RecordStore::Sample values = store_.sample_values(r, j);
  std::string_view plain;
  const ReadResult result =
      read_free_form_reals_unconverted(channel_, values, AtEndOfFile::return_end, plain);
  if (result == ReadResult::plain_line && deferred_ && in_thousandths(plain)) {
    filling_.push_back({plain.data(), static_cast<uint32_t>(plain.size()), static_cast<uint16_t>(r),
                        static_cast<uint16_t>(j)});
    return true;
  }
  if (result == ReadResult::plain_line) read_plain_reals(plain, values);
  store_.set_sample_values(r, j, values);
  return result != ReadResult::end_of_file;
}

void SampleLines::convert_columns(const char* line, int r, int j) const {
  if (sample_columns_thousandths(line, store_.sample_thousandths[r][j].data())) return;
  convert_plain(std::string_view(line, SAMPLE_COLUMNS_LENGTH), r, j);
}

void SampleLines::convert_plain(std::string_view line, int r, int j) const {
  RecordStore::Sample values{};
  read_plain_reals(line, values);
  store_.set_sample_values(r, j, values);
}

void SampleLines::convert(const Pending& p) const {
  if (p.length == 0) {
    convert_columns(p.line, p.r, p.j);
  } else {
    convert_plain({p.line, p.length}, p.r, p.j);
  }
}

void SampleLines::wait_for_helpers() {
  if (!helpers_busy_) return;
  pool_.wait();
  helpers_busy_ = false;
}

// The lines of the other block have been converted once this returns; those of the block
// being left go to the helpers.
void SampleLines::leaving_block() {
  wait_for_helpers();
  if (filling_.empty()) return;
  converting_lines_.swap(filling_);
  filling_.clear();
  helpers_busy_ = true;
  pool_.start([this](unsigned share, unsigned shares) {
    const size_t count = converting_lines_.size();
    for (size_t k = count * share / shares; k < count * (share + 1) / shares; ++k) {
      convert(converting_lines_[k]);
    }
  });
}

void SampleLines::finish() {
  leaving_block();
  wait_for_helpers();
}

}  // namespace obr
