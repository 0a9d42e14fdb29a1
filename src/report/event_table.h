// The rows of the events table for one data set: one row for each thing the run did to the
// data that the user would want to find again (a triple dropped, a field written as
// asterisks, a line read irregularly), with the file and line where it stands. Rows are kept
// in a buffer of fixed size and written to a descriptor when it fills and when the run ends.
// After a write fails no row is written any more, so what was written is whole rows, the
// first ones, and nothing after a gap.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace obr {

class EventTable {
 public:
  EventTable(int fd, std::string directory) : fd_(fd), directory_(std::move(directory)) {}
  EventTable(const EventTable&) = delete;
  EventTable& operator=(const EventTable&) = delete;

  void add(std::string_view event, std::string_view file, int64_t line, int32_t record,
           std::string_view detail);
  // Writes the rows not yet written; false when a write has failed, now or before.
  bool flush();
  // The error of the write that failed, or 0.
  int error() const { return error_; }

 private:
  void write(std::string_view bytes);

  int fd_;
  std::string directory_;
  std::array<char, 64 * 1024> buffer_;
  size_t used_ = 0;
  int error_ = 0;
};

}  // namespace obr
