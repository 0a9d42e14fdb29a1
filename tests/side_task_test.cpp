// The side task: each task runs beside the caller on one thread, made for the first and kept
// for the next, and is done when wait() returns; where threads are not allowed, each runs on
// the caller at once.
#include "workers/side_task.h"

#include <gtest/gtest.h>

#include <thread>

#include "workers/helper_thread.h"

namespace obr {
namespace {

struct Record {
  std::thread::id ran_on;
  bool on_helper = false;
  int runs = 0;
};

void note_thread(void* record) {
  Record& r = *static_cast<Record*>(record);
  r.ran_on = std::this_thread::get_id();
  r.on_helper = on_helper_thread();
  r.runs += 1;
}

TEST(SideTask, TasksRunOneAfterAnotherOnOneThreadBesideTheCaller) {
  SideTask side(true);
  Record first;
  Record second;
  side.start(&note_thread, &first);
  side.wait();
  EXPECT_EQ(first.runs, 1);
  side.start(&note_thread, &second);
  side.wait();
  EXPECT_EQ(second.runs, 1);
  EXPECT_NE(first.ran_on, std::this_thread::get_id());
  EXPECT_TRUE(first.on_helper);
  EXPECT_EQ(second.ran_on, first.ran_on);
  // Starting waits for the task before: a third task runs after the second.
  side.start(&note_thread, &second);
  side.start(&note_thread, &second);
  side.stop();
  EXPECT_EQ(second.runs, 3);
  side.wait();  // nothing to wait for once stopped
  // Starts after the stop make a thread anew, which serves them in turn.
  Record after;
  for (int k = 0; k < 2; ++k) {
    side.start(&note_thread, &after);
    side.wait();
  }
  EXPECT_EQ(after.runs, 2);
  EXPECT_TRUE(after.on_helper);
}

TEST(SideTask, WithoutThreadsEachTaskRunsOnTheCallerAtOnce) {
  SideTask side(false);
  Record record;
  side.start(&note_thread, &record);
  EXPECT_EQ(record.runs, 1);  // before any wait
  EXPECT_EQ(record.ran_on, std::this_thread::get_id());
  EXPECT_FALSE(record.on_helper);
  side.wait();
}

}  // namespace
}  // namespace obr
