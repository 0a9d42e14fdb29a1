// Rows of the events table, written whole.
#include "report/event_table.h"

#include <cstring>

#include "plain_io/write_all.h"
#include "report/report_table.h"

namespace obr {

void EventTable::add(std::string_view event, std::string_view file, int64_t line, int32_t record,
                     std::string_view detail) {
  const std::string row = event_row(directory_, event, file, line, record, detail);
  if (used_ + row.size() > buffer_.size()) flush();
  // The flush above has already emptied the buffer here, so a row longer than 64 KiB goes straight
  // out and still follows the earlier ones.
  if (row.size() > buffer_.size()) {
    write(row);
    return;
  }
  std::memcpy(buffer_.data() + used_, row.data(), row.size());
  used_ += row.size();
}

bool EventTable::flush() {
  write(std::string_view(buffer_.data(), used_));
  // Emptied even after a failed write: those rows are given up, and add() keeps finding room.
  used_ = 0;
  return error_ == 0;
}

void EventTable::write(std::string_view bytes) {
  if (!bytes.empty() && error_ == 0) error_ = write_whole_lines(fd_, bytes);
}

}  // namespace obr
