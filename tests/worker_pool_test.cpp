// The worker pool's own rules: helpers with small stacks, a share that a helper could not
// finish done again by the caller, and a stop after which no helper is left and every task
// runs on the caller.
#include "workers/worker_pool.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <mutex>
#include <new>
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

TEST(WorkerPool, AfterStopNoHelperIsLeftAndTasksRunOnTheCaller) {
  WorkerPool pool(4);
  std::atomic<int> running{0};
  std::atomic<int> done{0};
  pool.start([&](unsigned, unsigned) {
    ++running;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ++done;
    --running;
  });
  // Stopped while the shares are under way: each finishes, and none is at work afterwards.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  pool.stop();
  EXPECT_EQ(running.load(), 0);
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
