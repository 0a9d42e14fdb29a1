// The report as an observer of the run: it keeps the counts of the data set's line in the run
// report and, for the long form, adds the data set's events to an events table.
#pragma once

#include <string>

#include "report/run_observer.h"

namespace obr {

class EventTable;
struct RunReport;

class ReportObserver : public RunObserver {
 public:
  // `events` is null when no events are wanted.
  ReportObserver(RunReport& report, EventTable* events) : report_(report), events_(events) {}

  void control_read(const OpenedNames& names, double angle_offset, int32_t mode_offset) override;
  void records_loaded(int32_t count) override;
  void ship_track_loaded() override;
  void triple_dropped(const RecordStore& store, int32_t first, ModeLetter mode,
                      uint16_t missing) override;
  void walk_done(const WalkTally& tally) override;
  void output_closed() override;
  void run_ending() override;
  void irregular_line(const IrregularLine& line) override;
  void fields_overflowed(const RecordStore& store, int i, ModeLetter mode_letter,
                         const CorrectedValues& corrected, int64_t first_line,
                         unsigned count) override;

 private:
  RunReport& report_;
  EventTable* events_;
  std::string raw_file_;
  std::string ship_file_;
  std::string output_file_;
};

}  // namespace obr
