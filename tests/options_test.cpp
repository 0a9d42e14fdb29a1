// The command line: the options' forms and misuses, parsed alone, and the program's answer
// to a misuse, --help and --version: nothing opened, nothing created, the right status.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace obr::testing {
namespace {

// Tests the command line at two levels. The first tests call parse_options directly and look at
// the Options or the UsageError it returns; the later ones run the built program in a work
// directory of its own and check its exit status, both output streams and that the directory stays
// empty.
Options parsed(const std::vector<std::string>& arguments) {
  auto result = parse_options(arguments);
  // The message after the check is evaluated only when the check fails. That matters, since
  // std::get throws if the result holds Options.
  EXPECT_TRUE(std::holds_alternative<Options>(result)) << std::get<UsageError>(result).message;
  // After a failure the caller gets default options, so its remaining checks still run.
  return std::holds_alternative<Options>(result) ? std::get<Options>(result) : Options{};
}

TEST(Options, FormsOfEachOption) {
  EXPECT_EQ(parsed({"-j", "8"}).jobs, 8u);
  EXPECT_EQ(parsed({"-j12"}).jobs, 12u);
  EXPECT_EQ(parsed({"--jobs", "3"}).jobs, 3u);
  EXPECT_EQ(parsed({"--jobs=4"}).jobs, 4u);
  // Zero stands for no number given; it cannot be confused with a request, since "-j 0" is refused
  // as a misuse.
  EXPECT_EQ(parsed({}).jobs, 0u);
  EXPECT_EQ(parsed({"--report"}).report, ReportForm::counts);
  EXPECT_EQ(parsed({"--report=long"}).report, ReportForm::long_form);
  EXPECT_EQ(parsed({"a"}).report, ReportForm::none);
  EXPECT_TRUE(parsed({"-h"}).help);
  EXPECT_TRUE(parsed({"--help"}).help);
  EXPECT_TRUE(parsed({"--version"}).version);
  EXPECT_FALSE(parsed({}).table.has_value());
  const std::vector<std::pair<std::string, TableKind>> tables = {
      {"raw", TableKind::raw},
      {"ship", TableKind::ship},
      {"triples", TableKind::triples},
      {"corrected", TableKind::corrected}};
  for (const auto& [name, kind] : tables) {
    const Options options = parsed({"--table=" + name, "dir"});
    // An empty optional never equals a value, so this also shows that the table was set.
    EXPECT_EQ(options.table, kind) << name;
    EXPECT_EQ(options.directories, std::vector<std::string>{"dir"});
  }
}

TEST(Options, DirectoriesInOrderWithOptionsAnywhereAndAfterTheEnd) {
  // The "2" belongs to -j and is no directory. The "--" is dropped and ends the options, so the
  // "--help" after it is a directory name and must not set the help flag.
  const Options options = parsed({"d1", "-j", "2", "d2", "--report", "--", "-d3", "--help", "-"});
  EXPECT_EQ(options.directories, (std::vector<std::string>{"d1", "d2", "-d3", "--help", "-"}));
  EXPECT_EQ(options.jobs, 2u);
  EXPECT_FALSE(options.help);
}

TEST(Options, MisusesNameTheOptionAndPointToHelp) {
  // A bad value is expected in quotes, a missing one by the name of its option. After -j, "-3" is
  // taken as the value and not as an option. " 4" and "1e3" show that the number must be digits
  // alone. The last two rows are valid options in a combination that is refused.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--frob"}, "'--frob'"},
      {{"-x", "d"}, "'-x'"},
      {{"-j", "0"}, "'0'"},
      {{"-j", "abc"}, "'abc'"},
      {{"-j"}, "-j"},
      {{"--jobs"}, "--jobs"},
      {{"--jobs="}, "''"},
      {{"-j", "-3"}, "'-3'"},
      {{"-j", "1e3"}, "'1e3'"},
      {{"-j", "99999999999"}, "'99999999999'"},
      {{"--report=short"}, "'short'"},
      {{"-j", " 4"}, "' 4'"},
      {{"--table=rows"}, "'rows'"},
      {{"--table="}, "''"},
      {{"--table=raw", "a", "b"}, "--table"},
      {{"--table=ship", "--report"}, "--report"}};
  for (const auto& [arguments, named] : cases) {
    auto result = parse_options(arguments);
    // This has to end the test on failure, because std::get below would throw on a result that
    // holds Options.
    ASSERT_TRUE(std::holds_alternative<UsageError>(result)) << arguments[0];
    const std::string& message = std::get<UsageError>(result).message;
    EXPECT_NE(message.find(named), std::string::npos) << message;
    EXPECT_NE(message.find("--help"), std::string::npos) << message;
    // The message must be a single line without its own line end; the program test below counts
    // exactly one on standard error.
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  }
}

bool directory_is_empty(const WorkDir& dir) {
  return std::filesystem::is_empty(dir.path());
}

std::string program() {
  // The program is started in a work directory, where a relative path would no longer lead to it.
  return std::filesystem::absolute(program_path()).string();
}

TEST(Options, ProgramMisuseTouchesNoFileAndExitsWithTwo) {
  // Two of the cases also name a valid directory, before or after the misuse; even then nothing
  // may be created in it.
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"--frob"}, {"-j", "0"}, {"-j", "abc"}, {".", "-j"}, {"--report=wide", "."}}) {
    // A fresh directory for each case, so a file found in it can only come from that case.
    WorkDir dir;
    std::vector<std::string> command = {program()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const RunResult result = run_in(dir.path(), command);
    EXPECT_EQ(result.exit_status, 2) << arguments[0];
    EXPECT_EQ(result.standard_output, "");
    EXPECT_EQ(std::count(result.standard_error.begin(), result.standard_error.end(), '\n'), 1)
        << result.standard_error;
    EXPECT_NE(result.standard_error.find("--help"), std::string::npos);
    EXPECT_TRUE(directory_is_empty(dir)) << "a file was created by " << arguments[0];
  }
}

TEST(Options, HelpAndVersionPrintOnStandardOutputOnly) {
  WorkDir dir;
  const RunResult help = run_in(dir.path(), {program(), "--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_EQ(help.standard_error, "");
  // Searching backwards from position 0 can match only at the start, so this tests that the text
  // begins with the usage line.
  EXPECT_EQ(help.standard_output.rfind("Usage: obr [OPTIONS] [DIR...]\n", 0), 0u);
  for (const char* option :
       {"--jobs", "--report", "--report=long", "--table=KIND", "--help", "--version"}) {
    EXPECT_NE(help.standard_output.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(run_in(dir.path(), {program(), "-h"}).standard_output, help.standard_output);

  const RunResult version = run_in(dir.path(), {program(), "--version"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.standard_error, "");
  EXPECT_EQ(version.standard_output, std::string("obr ") + OBR_PROJECT_VERSION + "\n");
  // All three runs share the one directory, so this single check covers them all.
  EXPECT_TRUE(directory_is_empty(dir));
}

}  // namespace
}  // namespace obr::testing
