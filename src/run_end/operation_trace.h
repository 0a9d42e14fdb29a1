// The operations under way, kept so that a diagnostic can list them innermost first. A scope
// object enters an operation for its lifetime; entering and leaving cost two stores.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace obr {

class Unit;

class OperationTrace {
 public:
  struct Frame {
    const char* name = nullptr;
    const Unit* unit = nullptr;  // the file the operation works on, when it has one
    const char* detail_label = nullptr;
    int64_t detail = 0;
  };

  void enter(const Frame& frame) {
    // Deeper frames than the table holds are not listed; the run itself is never deeper.
    if (depth_ < MAX_DEPTH) frames_[depth_] = frame;
    ++depth_;
  }
  void leave() { --depth_; }
  Frame* innermost() { return depth_ > 0 && depth_ <= MAX_DEPTH ? &frames_[depth_ - 1] : nullptr; }
  // The listing of the call stack, innermost first, one line each.
  std::string listing() const;

 private:
  static constexpr int MAX_DEPTH = 16;
  std::array<Frame, MAX_DEPTH> frames_{};
  int depth_ = 0;
};

class TraceScope {
 public:
  TraceScope(OperationTrace& trace, const char* name, const Unit* unit = nullptr) : trace_(trace) {
    trace_.enter({name, unit, nullptr, 0});
  }
  ~TraceScope() { trace_.leave(); }
  TraceScope(const TraceScope&) = delete;
  TraceScope& operator=(const TraceScope&) = delete;

  // Names the item in hand, for instance the record being loaded.
  void note(const char* label, int64_t value) {
    if (OperationTrace::Frame* frame = trace_.innermost()) {
      frame->detail_label = label;
      frame->detail = value;
    }
  }

 private:
  OperationTrace& trace_;
};

}  // namespace obr
