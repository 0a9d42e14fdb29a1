// The start of the output file with its cut made beside the run: the file is opened where the
// run opens it, and its old content is cut away on a side task while the ship track file is
// read and the first triples are formatted; the header line is written once the cut is done,
// before any other line. A failure meanwhile first takes the cut's result and writes the header
// line, so every effect keeps its order: a refused cut, or a refused header line, is still the
// failure reported, with the operations under way at the open listed, and a failing ship track
// file still leaves the output holding the header line alone.
#pragma once

#include <span>
#include <string_view>

#include "run_end/operation_trace.h"

namespace obr {

class Channel;
struct FileIdentity;
class SideTask;
struct RecordStore;

class OutputStart {
 public:
  OutputStart(Channel& output, const RecordStore& store, SideTask& side)
      : output_(output), store_(store), side_(side) {}
  OutputStart(const OutputStart&) = delete;
  OutputStart& operator=(const OutputStart&) = delete;

  // Opens the output file as open_output_file does (an input is refused) and begins its cut.
  void open(std::string_view output_file_name, std::span<const FileIdentity> inputs);
  // Returns once the cut is done and the header line written; afterwards does nothing.
  void complete();
  // For a failure of the run: what complete() does, as far as the run had come.
  void settle_before_failure();
  bool pending() const { return begun_ && !completed_; }

 private:
  static void cut(void* self);

  Channel& output_;
  const RecordStore& store_;
  SideTask& side_;
  OperationTrace trace_at_open_;
  bool begun_ = false;
  bool buffer_ready_ = false;
  bool completed_ = false;
  int cut_reason_ = 0;  // set by the side task
};

}  // namespace obr
