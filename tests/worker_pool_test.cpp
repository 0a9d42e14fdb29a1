// The worker pool's own rules: helpers with small stacks, a share that a helper could not
// finish done again by the caller, and a stop after which no helper is left and every task
// runs on the caller.
#include "workers/worker_pool.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

namespace obr {
namespace {

size_t own_stack_size() {
  pthread_attr_t attributes;
  size_t size = 0;
  if (::pthread_getattr_np(::pthread_self(), &attributes) == 0) {
    ::pthread_attr_getstacksize(&attributes, &size);
    ::pthread_attr_destroy(&attributes);
  }
  return size;
}

// The thread sanitizer enlarges every stack it is asked for by its own thread-local data
// (most of a megabyte); the stack is still far below the system's default of 8 MB.
#if defined(__SANITIZE_THREAD__)
constexpr size_t STACK_ALLOWANCE = size_t{1} << 20;
#else
constexpr size_t STACK_ALLOWANCE = size_t{64} << 10;
#endif

TEST(WorkerPool, HelpersHaveSmallStacks) {
  WorkerPool pool(3);
  std::vector<size_t> sizes(3, 0);
  std::vector<std::thread::id> threads(3);
  pool.start([&](unsigned share, unsigned) {
    sizes[share] = own_stack_size();
    threads[share] = std::this_thread::get_id();
  });
  pool.wait();
  for (unsigned share = 0; share < 3; ++share) {
    EXPECT_NE(threads[share], std::this_thread::get_id());
    EXPECT_GT(sizes[share], 0u);
    EXPECT_LE(sizes[share], WorkerPool::HELPER_STACK_BYTES + STACK_ALLOWANCE);
  }
}

TEST(WorkerPool, AShareThatThrowsIsDoneAgainOnTheCaller) {
  WorkerPool pool(2);
  const std::thread::id caller = std::this_thread::get_id();
  std::mutex mutex;
  std::vector<std::thread::id> finished_on(2);
  pool.start([&](unsigned share, unsigned) {
    if (share == 1 && std::this_thread::get_id() != caller) throw std::bad_alloc();
    std::lock_guard lock(mutex);
    finished_on[share] = std::this_thread::get_id();
  });
  pool.wait();
  EXPECT_NE(finished_on[0], caller);
  EXPECT_EQ(finished_on[1], caller);
}

// A pipe whose ends are closed however the test ends.
struct Pipe {
  int ends[2] = {-1, -1};
  Pipe() {
    if (::pipe(ends) != 0) throw std::runtime_error("pipe failed");
  }
  ~Pipe() {
    ::close(ends[0]);
    ::close(ends[1]);
  }
  void put(size_t bytes) const {
    for (; bytes > 0; --bytes) {
      if (::write(ends[1], "x", 1) != 1) throw std::runtime_error("write failed");
    }
  }
  void take(size_t bytes) const {
    char byte;
    for (; bytes > 0; --bytes) {
      while (::read(ends[0], &byte, 1) != 1) {
        if (errno != EINTR) throw std::runtime_error("read failed");
      }
    }
  }
};

// Put on the helper thread that runs share 0: when that thread ends, which it does only once
// the pool is stopping, the held shares are let go.
struct LetGoAtThreadEnd {
  const Pipe* let_go = nullptr;
  size_t held = 0;
  ~LetGoAtThreadEnd() {
    if (let_go != nullptr) let_go->put(held);
  }
};

TEST(WorkerPool, AfterStopNoHelperIsLeftAndTasksRunOnTheCaller) {
  const Pipe under_way;
  const Pipe let_go;
  WorkerPool pool(4);
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> running{0};
  std::atomic<int> done{0};
  pool.start([&](unsigned share, unsigned shares) {
    ++running;
    if (std::this_thread::get_id() != caller) {
      if (share == 0) {
        thread_local LetGoAtThreadEnd at_end;
        at_end = {&let_go, shares - 1};
      }
      under_way.put(1);
      if (share != 0) let_go.take(1);
    }
    ++done;
    --running;
  });
  // Stopped while the other shares are under way, held until the stop ends the helper of
  // share 0: each finishes, and none is at work afterwards. (A pool that could start no helper
  // ran its one share on the caller, in start().)
  const unsigned helpers = pool.helpers();
  under_way.take(helpers);
  pool.stop();
  EXPECT_EQ(running.load(), 0);
  EXPECT_EQ(done.load(), static_cast<int>(std::max(helpers, 1u)));
  pool.wait();  // returns at once

  std::vector<std::thread::id> ran_on;
  pool.start([&](unsigned share, unsigned shares) {
    EXPECT_EQ(share, 0u);
    EXPECT_EQ(shares, 1u);
    ran_on.push_back(std::this_thread::get_id());
  });
  pool.wait();
  EXPECT_EQ(ran_on, std::vector<std::thread::id>{std::this_thread::get_id()});
}

}  // namespace
}  // namespace obr
