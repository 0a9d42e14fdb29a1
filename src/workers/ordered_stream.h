// Items first, first + 1, ... up to end processed on the pool's helpers and handed to the caller
// in order as soon as each is ready. Each helper takes every shares-th item into a ring of
// slots as soon as its slot is free, so no helper waits for another, only for the caller to
// take the item that held its slot before. deliver(slot, k) returns false to stop: the items
// not yet delivered are dropped. Without helpers, and from an item whose processing threw on a
// helper (memory was refused) on, the caller processes the items itself, so an item must be
// safe to process again. While helpers wait for a slot, deliver must not end the run: the end
// joins the helpers, which wait for the caller alone.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "workers/helper_thread.h"
#include "workers/worker_pool.h"

namespace obr {

template <typename Slot, typename Process, typename Deliver>
void stream_in_order(WorkerPool& pool, std::vector<Slot>& slots, uint64_t first, uint64_t end,
                     Process process, Deliver deliver) {
  const size_t ring = slots.size();
  // Each wake-up is the one of the thread that can go on: the caller only for the item it
  // waits for, a helper only for the slot of its next item (a wake-up costs some microseconds).
  struct State {
    std::mutex mutex;
    std::condition_variable ready;                     // the item the caller waits for is processed
    std::unique_ptr<std::condition_variable[]> freed;  // by share: its next slot is free, or stop
    std::vector<uint64_t> held;  // by slot: the item it holds, plus 1, once processed
    std::vector<unsigned char> threw;
    uint64_t delivered = 0;  // items delivered
    bool stop = false;
  } state;
  const bool several = end - first > 1;
  if (several && pool.helpers() > 0) pool.start_threads_now();
  bool helpers = several && pool.helpers() > 0;
  const unsigned shares = pool.helpers();
  if (helpers) {
    state.held.assign(ring, 0);
    state.threw.assign(ring, 0);
    state.freed = std::make_unique<std::condition_variable[]>(shares);
    pool.start([&](unsigned share, unsigned) {
      // A share that the pool runs again on the caller (it threw) leaves the items to the caller.
      if (!on_helper_thread()) return;
      for (uint64_t k = first + share; k < end; k += shares) {
        const size_t s = (k - first) % ring;
        {
          std::unique_lock lock(state.mutex);
          state.freed[share].wait(lock,
                                  [&] { return state.stop || k - first < state.delivered + ring; });
          if (state.stop) return;
        }
        bool threw = false;
        try {
          process(slots[s], k);
        } catch (...) {
          threw = true;
        }
        bool awaited;
        {
          std::lock_guard lock(state.mutex);
          state.held[s] = k + 1;
          state.threw[s] = threw;
          awaited = k - first == state.delivered;
        }
        if (awaited) state.ready.notify_one();
      }
    });
  }
  auto stop = [&] {
    {
      std::lock_guard lock(state.mutex);
      state.stop = true;
    }
    for (unsigned share = 0; share < shares; ++share) state.freed[share].notify_one();
    pool.wait();
  };
  for (uint64_t k = first; k < end; ++k) {
    Slot& slot = slots[(k - first) % ring];
    if (helpers) {
      bool threw;
      {
        std::unique_lock lock(state.mutex);
        const size_t s = (k - first) % ring;
        state.ready.wait(lock, [&] { return state.held[s] == k + 1; });
        threw = state.threw[s] != 0;
      }
      if (threw) {
        stop();
        helpers = false;
      }
    }
    if (!helpers) process(slot, k);
    const bool going_on = deliver(slot, k);
    if (helpers) {
      {
        std::lock_guard lock(state.mutex);
        state.delivered = k - first + 1;
      }
      // The item that may now take the slot just delivered.
      state.freed[(k - first + ring) % shares].notify_one();
    }
    if (!going_on) break;
  }
  if (helpers) stop();
}

}  // namespace obr
