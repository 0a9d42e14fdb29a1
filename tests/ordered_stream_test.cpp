// Items streamed through the helpers and delivered in order: every item once, in order, for any
// number of helpers and slots; a stop drops the rest and leaves no helper waiting; an item whose
// processing throws on a helper is processed again on the caller, and so is every later one;
// on a pool that was stopped, the caller processes every item itself.
#include "workers/ordered_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

#include "workers/helper_thread.h"
#include "workers/worker_pool.h"

namespace obr {
namespace {

struct Slot {
  uint64_t item = UINT64_MAX;
  uint64_t square = 0;
  bool on_helper = false;
};

struct Delivered {
  uint64_t item;
  uint64_t square;
  bool on_helper;
};

std::vector<Delivered> stream(WorkerPool& pool, size_t slots, uint64_t first, uint64_t end,
                              uint64_t stop_at = UINT64_MAX, uint64_t throw_at = UINT64_MAX) {
  std::vector<Slot> ring(slots);
  std::vector<Delivered> delivered;
  stream_in_order(
      pool, ring, first, end,
      [throw_at](Slot& slot, uint64_t k) {
        if (k == throw_at && on_helper_thread()) throw std::runtime_error("refused");
        slot.item = k;
        slot.square = k * k;
        slot.on_helper = on_helper_thread();
      },
      [&delivered, stop_at](const Slot& slot, uint64_t k) {
        EXPECT_EQ(slot.item, k);
        delivered.push_back({slot.item, slot.square, slot.on_helper});
        return k != stop_at;
      });
  return delivered;
}

TEST(OrderedStream, DeliversEveryItemOnceInOrder) {
  struct Case {
    unsigned helpers;
    size_t slots;
    uint64_t first, end;
  } cases[] = {{3, 6, 0, 1000}, {3, 1, 5, 200}, {7, 14, 10, 13}, {0, 1, 0, 50},
               {2, 4, 3, 4},    {4, 8, 9, 9},   {1, 2, 0, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.helpers) + " helpers, " + std::to_string(c.slots) + " slots");
    WorkerPool pool(c.helpers);
    const std::vector<Delivered> delivered = stream(pool, c.slots, c.first, c.end);
    ASSERT_EQ(delivered.size(), c.end - c.first);
    for (uint64_t k = c.first; k < c.end; ++k) {
      EXPECT_EQ(delivered[k - c.first].item, k);
      EXPECT_EQ(delivered[k - c.first].square, k * k);
    }
  }
}

TEST(OrderedStream, AStopDropsTheRestAndThePoolServesOnAfterwards) {
  WorkerPool pool(4);
  const std::vector<Delivered> stopped = stream(pool, 8, 0, 10000, 37);
  ASSERT_EQ(stopped.size(), 38u);
  EXPECT_EQ(stopped.back().item, 37u);
  // The helpers are free again: a second stream on the same pool runs whole.
  EXPECT_EQ(stream(pool, 8, 0, 500).size(), 500u);
}

TEST(OrderedStream, AnItemThatThrowsOnAHelperIsDoneOnTheCallerAndSoAreTheRest) {
  WorkerPool pool(3);
  const std::vector<Delivered> delivered = stream(pool, 6, 0, 300, UINT64_MAX, 100);
  ASSERT_EQ(delivered.size(), 300u);
  bool some_on_helpers = false;
  for (uint64_t k = 0; k < 300; ++k) {
    EXPECT_EQ(delivered[k].item, k);
    EXPECT_EQ(delivered[k].square, k * k);
    if (k < 100) {
      some_on_helpers |= delivered[k].on_helper;
    } else {
      EXPECT_FALSE(delivered[k].on_helper) << k;
    }
  }
  EXPECT_TRUE(some_on_helpers);
}

TEST(OrderedStream, APoolThatWasStoppedLeavesEveryItemToTheCaller) {
  WorkerPool pool(3);
  pool.start_threads_now();
  pool.stop();
  const std::vector<Delivered> delivered = stream(pool, 6, 0, 40);
  ASSERT_EQ(delivered.size(), 40u);
  for (uint64_t k = 0; k < 40; ++k) {
    EXPECT_EQ(delivered[k].item, k);
    EXPECT_FALSE(delivered[k].on_helper) << k;
  }
}

}  // namespace
}  // namespace obr
