// The rows of the store's tables, taken from the store exactly as the run holds its values.
#include "tables/data_set_tables.h"

#include <array>
#include <string>
#include <string_view>

#include "correction/ship_motion.h"
#include "correction/triple_selection.h"
#include "report/report_table.h"
#include "store/record_store.h"
#include "tables/table_columns.h"
#include "tables/tsv_output.h"

namespace obr {

namespace {

// Fills 17 of the 23 raw table columns; the caller adds the sample number and five values before
// it ends the row.
void record_values(TsvOutput& out, const RecordStore& store, int r) {
  out.integer(r);
  out.integer(store.rec_kind[r]);
  for (int32_t value : store.rec_line1[r]) out.integer(value);
  for (int32_t value : store.rec_line2[r]) out.integer(value);
}

// Cells match these names by order alone and TsvOutput does not count them, so a column added here
// needs its cell in write_ship_table.
constexpr std::array<std::string_view, 5> SHIP_COLUMNS = {"record", "speed", "heading", "course",
                                                          "missing"};
constexpr std::array<std::string_view, 5> TRIPLES_COLUMNS = {"triple", "first_record", "mode",
                                                             "written", "missing"};

}  // namespace

void write_raw_table(const RecordStore& store) {
  TsvOutput out(RAW_TABLE_COLUMNS);
  for (int r = 1; r <= store.record_count; ++r) {
    const int count = store.sample_count(r);
    // A negative count is treated as zero. The loop below would write nothing for either, and the
    // record would vanish from the table.
    if (count <= 0) {
      record_values(out, store, r);
      out.integer(0);
      for (int k = 0; k < 5; ++k) out.absent();
      out.end_row();
    }
    for (int j = 1; j <= count; ++j) {
      record_values(out, store, r);
      out.integer(j);
      for (int k = 0; k < 5; ++k) out.real(store.sample(r, j, k));
      out.end_row();
    }
  }
  out.finish();
}

void write_ship_table(const RecordStore& store) {
  TsvOutput out(SHIP_COLUMNS);
  for (int r = 1; r <= store.record_count; ++r) {
    const double values[3] = {store.ship_speed[r], store.ship_heading[r], store.ship_course[r]};
    static constexpr const char* NAMES[3] = {"speed", "heading", "course"};
    std::string missing;
    out.integer(r);
    for (int k = 0; k < 3; ++k) {
      out.real(values[k]);
      // The value is still written as held; only its name is added here. With speed and course
      // below the limit the cell reads speed,course.
      if (values[k] < MISSING_LIMIT) missing += std::string(missing.empty() ? "" : ",") + NAMES[k];
    }
    out.text(missing);
    out.end_row();
  }
  out.finish();
}

void write_triples_table(const RecordStore& store, int32_t control_mode_offset) {
  TsvOutput out(TRIPLES_COLUMNS);
  WalkState walk;
  int triple = 0;
  while (find_next_triple(store, control_mode_offset, walk)) {
    const uint16_t missing = missing_ship_values(store, walk.i);
    // Dropped triples are numbered too, so the numbers can run ahead of the corrected table's: if
    // triple 2 is dropped, triple 3 here is triple 2 there.
    out.integer(++triple);
    out.integer(walk.i);
    out.text(walk.mode_letter == ModeLetter::l ? "l" : "h");
    out.integer(missing == 0 ? 1 : 0);
    out.text(missing_values_text(walk.i, missing));
    out.end_row();
    // The row's cells are taken at walk.i, so it moves on only once the row is complete.
    walk.i += 1;
  }
  out.finish();
}

}  // namespace obr
