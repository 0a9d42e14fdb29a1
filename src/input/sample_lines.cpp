// Sample lines taken in order, converted at once or on the helpers from the read buffer.
#include "input/sample_lines.h"

#include <span>
#include <string_view>

#include "store/record_store.h"
#include "store/store_memory.h"
#include "textio/channels/channel.h"
#include "textio/free_form/free_form.h"
#include "textio/free_form/sample_columns.h"
#include "workers/worker_pool.h"

namespace obr {

SampleLines::SampleLines(Channel& channel, RecordStore& store, WorkerPool& pool)
    : channel_(channel), store_(store), pool_(pool), deferred_(pool.helpers() > 0) {
  if (deferred_) channel_.keep_blocks(this);
}

SampleLines::~SampleLines() {
  wait_for_helpers();
  if (deferred_) channel_.keep_blocks(nullptr);
}

void SampleLines::begin_record(int r, int32_t count) {
  if (deferred_ && count > 0) fault_in(&store_.samples[r][1], &store_.samples[r][count] + 1);
}

bool SampleLines::read(int r, int j) {
  RecordStore::Sample& sample = store_.samples[r][j];
  const std::string_view unread = channel_.unread_input();
  if (const size_t length = sample_columns_length(unread); length != 0) {
    if (deferred_) {
      filling_.push_back({unread.data(), 0, static_cast<uint16_t>(r), static_cast<uint16_t>(j)});
    } else {
      convert_sample_columns(unread.data(), sample.data());
    }
    channel_.take_line(length);
    return true;
  }
  std::string_view plain;
  const ReadResult result =
      read_free_form_reals_unconverted(channel_, sample, AtEndOfFile::return_end, plain);
  if (result == ReadResult::plain_line) {
    if (deferred_) {
      filling_.push_back({plain.data(), static_cast<uint32_t>(plain.size()),
                          static_cast<uint16_t>(r), static_cast<uint16_t>(j)});
    } else {
      read_plain_reals(plain, sample);
    }
  }
  return result != ReadResult::end_of_file;
}

void SampleLines::convert(const Pending& p) const {
  RecordStore::Sample& sample = store_.samples[p.r][p.j];
  if (p.length == 0) {
    convert_sample_columns(p.line, sample.data());
  } else {
    read_plain_reals({p.line, p.length}, sample);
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
