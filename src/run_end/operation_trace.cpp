// Keeping and listing the operations under way.
#include "run_end/operation_trace.h"

#include "textio/channels/channel.h"

namespace obr {

std::string OperationTrace::listing() const {
  std::string text = "kestro: call stack, innermost first:\n";
  for (int k = (depth_ < MAX_DEPTH ? depth_ : MAX_DEPTH) - 1; k >= 0; --k) {
    const Frame& frame = frames_[k];
    text += "    ";
    text += frame.name;
    if (frame.channel != nullptr) {
      text += " (unit " + std::to_string(frame.channel->number());
      const int64_t lines = frame.channel->line_number();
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
