// Two lists of lines, one filled while the other is converted.
#include "driver/columns_conversion.h"

#include <span>

#include "workers/worker_pool.h"

namespace obr {

namespace {

// The runs of one full read buffer, one for each record's sample lines: records of a full
// data set take about 4.7 KB each, and a few more runs come where other lines break them.
constexpr size_t RUNS_OF_A_BUFFER = (size_t{1} << 18) / 512;

}  // namespace

ColumnsConversion::ColumnsConversion(RecordStore& store, WorkerPool& pool)
    : store_(store), pool_(pool) {
  taken_.reserve(RUNS_OF_A_BUFFER);
  converting_.reserve(RUNS_OF_A_BUFFER);
}

ColumnsConversion::~ColumnsConversion() {
  wait();
}

void ColumnsConversion::wait() {
  if (busy_) pool_.wait();
  busy_ = false;
}

void ColumnsConversion::switching() {
  // The lines converting now lie in the buffer about to be read over.
  wait();
  converting_.swap(taken_);
  taken_.clear();
  if (converting_.empty()) return;
  busy_ = true;
  pool_.start([this](unsigned share, unsigned shares) {
    const size_t count = converting_.size();
    const size_t first = count * share / shares;
    const size_t last = count * (share + 1) / shares;
    convert_columns_runs(store_,
                         std::span<const ColumnsRun>(converting_).subspan(first, last - first));
  });
}

void ColumnsConversion::finish() {
  switching();
  wait();
}

}  // namespace obr
