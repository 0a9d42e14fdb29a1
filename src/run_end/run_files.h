// The files of a run as its end sees them: a unit is a numbered file that a diagnostic names
// (the channels are units), and the run's files are what a failure stops, lists and closes
// before the process ends. The channels implement both.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace obr {

class OperationTrace;
class RunFiles;

// What a unit closed at the end of a failed run does with the lines not yet written.
enum class PendingOutput : uint8_t { write, discard };

class Unit {
 public:
  Unit(const Unit&) = delete;
  Unit& operator=(const Unit&) = delete;

  int number() const { return number_; }
  // The full path of the file open on the unit, or being opened.
  const std::string& path() const { return path_; }
  // The lines read or written so far.
  int64_t line_number() const { return line_number_; }
  RunFiles& run_files() const { return run_files_; }

 protected:
  Unit(RunFiles& run_files, int number) : run_files_(run_files), number_(number) {}
  ~Unit() = default;

  RunFiles& run_files_;
  const int number_;
  int64_t line_number_ = 0;
  std::string path_;
};

class RunFiles {
 public:
  // The operations under way, which a diagnostic lists.
  virtual OperationTrace& trace() = 0;
  // Returns once no thread besides the run's own may use a file any more.
  virtual void stop_helpers() = 0;
  // Closes every open file, keeping it, with its pending lines written or not.
  virtual void close_all_quietly(PendingOutput pending) = 0;
  // The unit that the run works on now, for a failure that no file operation reports.
  virtual Unit& unit_in_use() = 0;
  // What is to be done last before the process ends (the report's pending lines written,
  // the failure kept): `failure` is the text of the diagnostic after its number, empty when
  // the run worked or when the text could not be made.
  virtual void say_last_words(std::string_view failure) = 0;

 protected:
  ~RunFiles() = default;
};

}  // namespace obr
