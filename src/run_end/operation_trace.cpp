// Keeping and listing the operations under way.
#include "run_end/operation_trace.h"

#include "run_end/run_files.h"

namespace obr {

// Turns the frames recorded by enter() into text, one line each, from the last entered back to the
// first.
std::string OperationTrace::listing() const {
  std::string text = "kestro: call stack, innermost first:\n";
  // depth_ goes on counting past the table's 16 frames, so it is clamped: at depth 18 the listing
  // starts at frames_[15].
  for (int k = (depth_ < MAX_DEPTH ? depth_ : MAX_DEPTH) - 1; k >= 0; --k) {
    const Frame& frame = frames_[k];
    text += "    ";
    text += frame.name;
    if (frame.unit != nullptr) {
      text += " (unit " + std::to_string(frame.unit->number());
      const int64_t lines = frame.unit->line_number();
      text += lines == 0 ? std::string(", before its first line)")
                         : ", line " + std::to_string(lines) + ")";
    }
    if (frame.detail_label != nullptr) {
      text += std::string(" (") + frame.detail_label + " " + std::to_string(frame.detail) + ")";
    }
    text += '\n';
  }
  return text;
}

}  // namespace obr
