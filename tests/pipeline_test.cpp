// Batches of items processed on a worker pool and delivered in the order they were taken:
// every item once, in order, whatever the number of helpers and however the batches fall.
#include "workers/pipeline.h"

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

}  // namespace
}  // namespace obr
