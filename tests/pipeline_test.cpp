// Batches of items processed on a worker pool and delivered in the order they were taken:
// every item once, in order, whatever the number of helpers and however the batches fall; and
// a delivered batch left alone until the deliverer is told that it is reused.
#include "workers/pipeline.h"

#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "workers/worker_pool.h"

namespace obr {
namespace {

struct Item {
  int taken = 0;
  int processed = 0;
  std::thread::id processed_on;
};

struct Square {
  void operator()(Item& item) const {
    item.processed = item.taken * item.taken;
    item.processed_on = std::this_thread::get_id();
  }
};

struct Collect {
  std::vector<Item>* delivered;
  void operator()(const Item& item) const { delivered->push_back(item); }
};

std::vector<Item> run_items(unsigned helpers, size_t batch, int count) {
  WorkerPool pool(helpers);
  std::vector<Item> delivered;
  Pipeline<Item, Square, Collect> pipeline(pool, batch, Square{}, Collect{&delivered});
  for (int k = 0; k < count; ++k) {
    pipeline.next() = Item{k, -1, {}};
    pipeline.push();
  }
  pipeline.finish();
  return delivered;
}

TEST(Pipeline, DeliversEveryItemOnceInOrder) {
  struct Case {
    unsigned helpers;
    size_t batch;
    int count;
  } cases[] = {{3, 64, 1000}, {3, 64, 128}, {6, 7, 5}, {0, 16, 100}, {2, 1, 9}, {4, 10, 0}};
  for (const Case& c : cases) {
    const std::vector<Item> delivered = run_items(c.helpers, c.batch, c.count);
    ASSERT_EQ(delivered.size(), static_cast<size_t>(c.count)) << c.helpers << " " << c.batch;
    for (int k = 0; k < c.count; ++k) {
      EXPECT_EQ(delivered[k].taken, k);
      EXPECT_EQ(delivered[k].processed, k * k);
    }
  }
}

TEST(Pipeline, JobsSmallerThanABatchStayOnTheCallersThread) {
  for (const Item& item : run_items(4, 64, 63)) {
    EXPECT_EQ(item.processed_on, std::this_thread::get_id());
  }
  bool helped = false;
  for (const Item& item : run_items(4, 64, 640)) {
    helped = helped || item.processed_on != std::this_thread::get_id();
  }
  EXPECT_TRUE(helped);
}

// A deliverer that goes on referring to the items it delivered until it is told that their
// batch is reused, as the walk does with the lines it holds: no item of such a batch may be
// processed again before that, and the batch reused must be the one delivered longest ago,
// with the batch after it delivered too.
struct Kept {
  std::mutex mutex;
  std::deque<std::vector<const Item*>> batches;  // delivered and not yet reused, oldest first
  std::vector<const Item*> delivering;
  std::vector<int> delivered;
  int reused = 0;
  bool fault = false;
};

struct SquareUnlessKept {
  Kept* kept;
  void operator()(Item& item) const {
    {
      std::lock_guard lock(kept->mutex);
      for (const auto& batch : kept->batches) {
        for (const Item* p : batch) kept->fault |= p == &item;
      }
    }
    item.processed = item.taken * item.taken;
  }
};

struct Keep {
  Kept* kept;
  void operator()(const Item& item) const {
    std::lock_guard lock(kept->mutex);
    kept->delivering.push_back(&item);
    kept->delivered.push_back(item.processed == item.taken * item.taken ? item.taken : -1);
  }
  void batch_delivered() const {
    std::lock_guard lock(kept->mutex);
    kept->batches.push_back(std::move(kept->delivering));
    kept->delivering.clear();
  }
  void batch_reused() const {
    std::lock_guard lock(kept->mutex);
    kept->fault |= kept->batches.size() < 2;
    if (!kept->batches.empty()) kept->batches.pop_front();
    ++kept->reused;
  }
};

TEST(Pipeline, ADeliveredBatchIsLeftAloneUntilItIsAnnouncedAsReused) {
  struct Case {
    unsigned helpers;
    size_t batch;
    int count;
  } cases[] = {{3, 8, 200}, {1, 4, 50}, {2, 64, 640}, {0, 16, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.helpers) + " helpers, batches of " + std::to_string(c.batch));
    WorkerPool pool(c.helpers);
    Kept kept;
    {
      Pipeline<Item, SquareUnlessKept, Keep> pipeline(pool, c.batch, SquareUnlessKept{&kept},
                                                      Keep{&kept});
      for (int k = 0; k < c.count; ++k) {
        pipeline.next() = Item{k, -1, {}};
        pipeline.push();
      }
      pipeline.finish();
    }
    EXPECT_FALSE(kept.fault);
    EXPECT_GT(kept.reused, 0);
    ASSERT_EQ(kept.delivered.size(), static_cast<size_t>(c.count));
    for (int k = 0; k < c.count; ++k) EXPECT_EQ(kept.delivered[k], k);
  }
}

}  // namespace
}  // namespace obr
