// Refused memory as a diagnostic: an allocation refused on the run's thread, or on a helper
// (whose share the run's thread then does again), ends the run with diagnostic 66 on the
// channel in use; a refusal met while even the report finds no memory still gives the line.
#include "run_end/memory_refusal.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <new>

#include "run_end/diagnostics.h"
#include "textio/channels/channel_table.h"
#include "workers/worker_pool.h"

namespace obr {
namespace {

// A sanitizer's allocator reports a refused allocation itself instead of calling the handler.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SANITIZER_BUILD = true;
#else
constexpr bool SANITIZER_BUILD = false;
#endif

// More than any system gives; volatile, so that the compiler cannot see it through.
volatile size_t too_much = size_t{1} << 62;
void* volatile kept = nullptr;

// A call of the allocation function itself, which the compiler may not leave out as it may an
// unused new-expression.
void allocate_too_much() {
  kept = ::operator new(too_much);
}

const char* const REFUSED =
    "^kestro: severe \\(66\\): insufficient memory, unit 3, file /some/where/out.raw\n"
    "kestro: call stack, innermost first:\n"
    "    writing \\(unit 3, before its first line\\)\n$";

[[noreturn]] void refuse_on_the_runs_thread() {
  ChannelTable table;
  const MemoryRefusal refusal(table);
  Channel& channel = table.channel(ChannelTable::OUTPUT_CHANNEL);
  channel.name_for_diagnostic("/some/where/out.raw");
  TraceScope scope(table.trace(), "writing", &channel);
  allocate_too_much();
  std::abort();  // not reached
}

[[noreturn]] void refuse_on_a_helper() {
  ChannelTable table;
  const MemoryRefusal refusal(table);
  WorkerPool pool(2);
  const ChannelTable::HelperStop stop(table, [&pool] { pool.stop(); });
  Channel& channel = table.channel(ChannelTable::OUTPUT_CHANNEL);
  channel.name_for_diagnostic("/some/where/out.raw");
  TraceScope scope(table.trace(), "writing", &channel);
  pool.start([](unsigned, unsigned) { allocate_too_much(); });
  pool.wait();
  std::abort();  // not reached
}

[[noreturn]] void report_without_memory() {
  ChannelTable table;
  Channel& channel = table.channel(ChannelTable::OUTPUT_CHANNEL);
  channel.name_for_diagnostic("/some/where/out.raw");
  TraceScope scope(table.trace(), "writing", &channel);
  fail_run_without_memory(channel, Diagnostic::insufficient_memory);
}

TEST(MemoryRefusalDeathTest, OnTheRunsThreadEndsTheRunWithDiagnostic66) {
  if (SANITIZER_BUILD) GTEST_SKIP() << "the sanitizer's allocator reports refusals itself";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(refuse_on_the_runs_thread(), ::testing::ExitedWithCode(66), REFUSED);
}

TEST(MemoryRefusalDeathTest, OnAHelperTheShareIsDoneAgainAndEndsTheRunTheSameWay) {
  if (SANITIZER_BUILD) GTEST_SKIP() << "the sanitizer's allocator reports refusals itself";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(refuse_on_a_helper(), ::testing::ExitedWithCode(66), REFUSED);
}

TEST(MemoryRefusalDeathTest, WithoutMemoryForTheReportTheLineIsStillWritten) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(report_without_memory(), ::testing::ExitedWithCode(66),
              "^kestro: severe \\(66\\): insufficient memory, unit 3, file /some/where/out.raw\n$");
}

}  // namespace
}  // namespace obr
