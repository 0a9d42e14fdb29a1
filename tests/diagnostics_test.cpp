// The diagnostics: the exact lines, the operating system's description where it belongs, the
// call-stack listing, the exit status, and the full path that names the file.
#include "run_end/diagnostics.h"

#include <gtest/gtest.h>
#include <cerrno>

#include "support/program_run.h"
#include "textio/channels/channel_table.h"
#include "textio/channels/full_path.h"
#include "textio/channels/open_file.h"

namespace obr {
namespace {

// Each row checks two answers: the diagnostic number and whether the system's description is
// printed as well. ELOOP and ETXTBSY share open_failure with EMFILE and ENFILE, but only the first
// two ask for the description.
TEST(Diagnostics, OpenErrorsMapToTheirNumbers) {
  struct Case {
    int error;
    Diagnostic number;
    bool describe;
  } cases[] = {
      {ENOENT, Diagnostic::file_not_found, false},  {ENOTDIR, Diagnostic::file_not_found, false},
      {EACCES, Diagnostic::permission, false},      {EPERM, Diagnostic::permission, false},
      {EROFS, Diagnostic::permission, false},       {EISDIR, Diagnostic::permission, false},
      {ENAMETOOLONG, Diagnostic::file_name, false}, {ENXIO, Diagnostic::no_device, false},
      {ENODEV, Diagnostic::no_device, false},       {EMFILE, Diagnostic::open_failure, false},
      {ENFILE, Diagnostic::open_failure, false},    {ELOOP, Diagnostic::open_failure, true},
      {ETXTBSY, Diagnostic::open_failure, true},
  };
  for (const Case& c : cases) {
    OpenFailure failure = classify_open_error(c.error);
    EXPECT_EQ(failure.number, c.number) << c.error;
    EXPECT_EQ(failure.describe, c.describe) << c.error;
  }
}

TEST(FullPath, ResolvesStepsByTheTextAlone) {
  EXPECT_EQ(normalize_absolute_path("/data/./corrected/abcde007.raw"),
            "/data/corrected/abcde007.raw");
  // The ".." takes away "x", and the empty step and the final "." vanish, which leaves /data/y/z.
  EXPECT_EQ(normalize_absolute_path("/data/x/../y//z/."), "/data/y/z");
  // A ".." at the root has nothing to take away and stays at the root.
  EXPECT_EQ(normalize_absolute_path("/../a"), "/a");
  EXPECT_EQ(normalize_absolute_path("/"), "/");
  testing::WorkDir dir;
  // Nothing here creates "a b", so ".." must cancel it without a look at the disk. The trailing
  // blank goes, the inner one is part of the name.
  EXPECT_EQ(full_path(dir.path() + "/./a b/../c "), dir.path() + "/c ");
}

TEST(Trim, RemovesOnlyLeadingAndTrailingBlanks) {
  EXPECT_EQ(trim_blanks("  a b  "), "a b");
  // A tab is no blank: it stays and stops the trimming at the front.
  EXPECT_EQ(trim_blanks("\ta "), "\ta");
  EXPECT_EQ(trim_blanks("   "), "");
}

// Both scopes are still open when fail_run ends the process, so the listing shows both, the later
// one first.
[[noreturn]] void fail_with_description() {
  ChannelTable table;
  TraceScope scope(table.trace(), "outer_operation");
  scope.note("record", 12);
  Channel& channel = table.channel(3);
  // The name alone is set and no file is opened, so the listing says "before its first line".
  channel.name_for_diagnostic("/some/where/file.raw");
  TraceScope inner(table.trace(), "inner_operation", &channel);
  fail_run(channel, Diagnostic::write_error, ENOSPC);
}

TEST(DiagnosticsDeathTest, DescriptionLineDiagnosticLineAndListing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The anchors make the pattern cover the whole error output, so an extra or missing line fails
  // too.
  EXPECT_EXIT(fail_with_description(), ::testing::ExitedWithCode(38),
              "^kestro: No space left on device\n"
              "kestro: severe \\(38\\): error during write, unit 3, file /some/where/file.raw\n"
              "kestro: call stack, innermost first:\n"
              "    inner_operation \\(unit 3, before its first line\\)\n"
              "    outer_operation \\(record 12\\)\n$");
}

}  // namespace
}  // namespace obr
