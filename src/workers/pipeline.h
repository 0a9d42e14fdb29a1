// Items taken one after another, processed in batches on a worker pool while the next batch is
// being taken, and then delivered in the order they were taken. The taker never waits for a
// batch it has just handed over; it waits only to deliver it, once the next one is full, and
// delivers it while that next one is processed. A job smaller than one batch is processed on
// the taker's own thread, without the pool.
//
// A delivered batch is processed again only after the batch after it has been delivered too,
// so that a deliverer may keep referring to a batch's items while it delivers the next. A
// Deliver with batch_delivered() is told when a batch has been delivered whole, and one with
// batch_reused() when the batch delivered longest ago is about to be processed again.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "workers/worker_pool.h"

namespace obr {

template <typename Item, typename Process, typename Deliver>
class Pipeline {
 public:
  // One batch filled, one processed, one delivered and still referred to.
  static constexpr size_t BATCHES = 3;

  Pipeline(WorkerPool& pool, size_t batch, Process process, Deliver deliver)
      : pool_(pool), process_(process), deliver_(deliver) {
    for (std::vector<Item>& items : batches_) items.resize(slots_for(pool.helpers(), batch));
  }
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;
  // A batch still being processed is waited for: it may refer to the caller's data.
  ~Pipeline() {
    if (processing_ != 0) pool_.wait();
  }

  // The slot for the next item; push() takes what was put there.
  Item& next() { return batches_[filling_][taken_]; }
  void push() {
    if (++taken_ == batches_[filling_].size()) hand_over();
  }

  // Processes and delivers every item taken.
  void finish() {
    if (processing_ == 0 && !used_pool_) {
      process_range(batches_[filling_], 0, taken_);
      deliver_batch(batches_[filling_], taken_);
    } else {
      // An empty last batch is not handed over: its round would never be waited for.
      if (taken_ > 0) hand_over();
      deliver_processed();
    }
    taken_ = 0;
  }

  // Every slot, for preparing them once.
  std::array<std::vector<Item>, BATCHES>& slots() { return batches_; }
  // How many slots there are with `helpers` helpers.
  static size_t items(unsigned helpers, size_t batch) {
    return BATCHES * slots_for(helpers, batch);
  }

 private:
  // Without helpers every item is processed on the taker's thread anyway: one at a time, its
  // result is delivered while it is still in the nearest caches.
  static size_t slots_for(unsigned helpers, size_t batch) { return helpers == 0 ? 1 : batch; }

  // The batch processed before is delivered while this one is processed.
  void hand_over() {
    const size_t previous = processing_;
    if (previous != 0) pool_.wait();
    std::vector<Item>& batch = batches_[filling_];
    const size_t count = taken_;
    if (delivered_[filling_]) {
      delivered_[filling_] = false;
      if constexpr (requires(Deliver & d) { d.batch_reused(); }) deliver_.batch_reused();
    }
    pool_.start([this, &batch, count](unsigned share, unsigned shares) {
      process_range(batch, count * share / shares, count * (share + 1) / shares);
    });
    used_pool_ = true;
    processing_ = count;
    const size_t processed = (filling_ + BATCHES - 1) % BATCHES;
    filling_ = (filling_ + 1) % BATCHES;
    taken_ = 0;
    if (previous != 0) deliver_batch(processed, previous);
  }

  void deliver_processed() {
    if (processing_ == 0) return;
    pool_.wait();
    const size_t count = processing_;
    processing_ = 0;
    deliver_batch((filling_ + BATCHES - 1) % BATCHES, count);
  }

  void process_range(std::vector<Item>& batch, size_t first, size_t last) {
    for (size_t k = first; k < last; ++k) process_(batch[k]);
  }
  void deliver_batch(size_t index, size_t count) {
    delivered_[index] = true;
    deliver_batch(batches_[index], count);
  }
  void deliver_batch(std::vector<Item>& batch, size_t count) {
    for (size_t k = 0; k < count; ++k) deliver_(batch[k]);
    if constexpr (requires(Deliver & d) { d.batch_delivered(); }) deliver_.batch_delivered();
  }

  WorkerPool& pool_;
  std::array<std::vector<Item>, BATCHES> batches_;
  std::array<bool, BATCHES> delivered_{};  // by batch: delivered, not yet processed again
  Process process_;
  Deliver deliver_;
  size_t filling_ = 0;     // the batch that next() fills
  size_t taken_ = 0;       // items in it so far
  size_t processing_ = 0;  // items in the batch before it, handed to the pool
  bool used_pool_ = false;
};

}  // namespace obr
