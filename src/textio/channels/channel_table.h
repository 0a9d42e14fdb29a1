// The table of a run's channels and of the operations under way. One table exists for a run;
// the diagnostics use it to name the file of the failing channel and to close every channel.
#pragma once

#include <array>
#include <functional>

#include "run_end/operation_trace.h"
#include "textio/channels/channel.h"
#include "textio/channels/run_mode.h"

namespace obr {

class ChannelTable final : public RunFiles {
 public:
  static constexpr int INPUT_CHANNEL = 1;
  static constexpr int OUTPUT_CHANNEL = 3;

  explicit ChannelTable(RunMode mode = RunMode::write);
  ChannelTable(const ChannelTable&) = delete;
  ChannelTable& operator=(const ChannelTable&) = delete;

  // Channel numbers run from 1 to 3; the run uses 1 and 3.
  Channel& channel(int number) { return channels_[number - 1]; }
  OperationTrace& trace() override { return trace_; }
  RunMode mode() const { return mode_; }

  // Closes every open channel, keeping its file, with its buffered output written or not.
  void close_all_quietly(PendingOutput pending) override;

  // The channel that the run works on now, for a failure that no channel operation reports
  // (memory refused): the input channel while it is open, else the output channel while it
  // is, else the channel last being opened.
  Channel& channel_in_use();
  Unit& unit_in_use() override { return channel_in_use(); }
  void note_opening(Channel& channel) { opening_ = &channel; }

  // Threads besides the run's own that may use the channels' descriptors: a failure calls
  // `stop`, which returns once none of them is at work any more, before it closes a channel
  // or ends the process. The stop stays registered for the registration's lifetime.
  class HelperStop {
   public:
    HelperStop(ChannelTable& table, std::function<void()> stop) : table_(table) {
      table_.stop_helpers_ = std::move(stop);
    }
    ~HelperStop() { table_.stop_helpers_ = nullptr; }
    HelperStop(const HelperStop&) = delete;
    HelperStop& operator=(const HelperStop&) = delete;

   private:
    ChannelTable& table_;
  };
  void stop_helpers() override {
    if (stop_helpers_) stop_helpers_();
  }

  // What is to be done last before the process ends, however the run ends (the report's
  // pending lines written out); registered for the registration's lifetime, done once.
  class LastWords {
   public:
    LastWords(ChannelTable& table, std::function<void(std::string_view failure)> say)
        : table_(table) {
      table_.last_words_ = std::move(say);
    }
    ~LastWords() { table_.last_words_ = nullptr; }
    LastWords(const LastWords&) = delete;
    LastWords& operator=(const LastWords&) = delete;

   private:
    ChannelTable& table_;
  };
  void say_last_words(std::string_view failure) override {
    if (!last_words_) return;
    const std::function<void(std::string_view)> say = std::move(last_words_);
    last_words_ = nullptr;
    say(failure);
  }

 private:
  std::array<Channel, 3> channels_;  // in place: making the table allocates nothing
  OperationTrace trace_;
  Channel* opening_ = nullptr;
  std::function<void()> stop_helpers_;
  std::function<void(std::string_view)> last_words_;
  RunMode mode_;
};

}  // namespace obr
