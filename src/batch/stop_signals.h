// The signals that stop a batch (SIGTERM, SIGINT, SIGHUP) and the ends of its children
// (SIGCHLD), caught from before the batch's report begins until its summary is written, so
// that it can pass a stop on to its children, wait for them and print its summary before it
// ends by the same signal. The handler only notes
// the signal and writes a byte into a pipe of its own, which the batch's loop waits on, so no
// signal is lost between a look at the children and the wait.
#pragma once

#include <signal.h>

namespace obr {

class StopSignals {
 public:
  // Catches the signals; a stop signal that the batch was started with ignored (as nohup
  // starts it for SIGHUP) stays ignored.
  StopSignals();
  // Puts back the dispositions found at the start.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The first stop signal that came, or 0.
  int stop_signal() const;
  // Returns once a signal came since the last call (at once when one is pending), when the
  // wait was interrupted, or after a second at most.
  void wait() const;

  // The caught signals held back for the scope, so that a new child's pid is known before a
  // stop can be passed on to it, and the child finds no handler of its parent's at work.
  class Held {
   public:
    explicit Held(const StopSignals& signals);
    ~Held();
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    // In a new child, with the signals still held: the dispositions found at the start and
    // the parent's signal mask back, the pipe closed. A stop passed on to the child then
    // ends it.
    void release_in_child(const StopSignals& signals);

   private:
    sigset_t previous_;
  };

 private:
  struct sigaction previous_[4];
};

// Ends the process by the signal, as if it had never been caught: its default disposition,
// unblocked, raised.
[[noreturn]] void end_by_signal(int signal_number);

}  // namespace obr
