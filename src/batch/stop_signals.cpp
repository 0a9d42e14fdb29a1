// The handler and its pipe. A handler can reach nothing but what is static, so the pipe's
// ends and the first stop signal are kept here, for the one batch that runs at a time.
#include "batch/stop_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace obr {

namespace {

constexpr int CAUGHT[4] = {SIGTERM, SIGINT, SIGHUP, SIGCHLD};

// The longest wait for a wake-up before the loop looks at its children anyway.
constexpr int BACKSTOP_MILLISECONDS = 1000;

volatile sig_atomic_t first_stop = 0;
int wake_read = -1;
int wake_write = -1;

bool is_stop(int signal_number) {
  return signal_number != SIGCHLD;
}

// Async-signal-safe: a flag and a write to a pipe that never blocks (when it is full, a byte
// in it already wakes the loop).
void on_signal(int signal_number) {
  const int saved = errno;
  if (is_stop(signal_number) && first_stop == 0) first_stop = signal_number;
  const char byte = 0;
  (void)::write(wake_write, &byte, 1);
  errno = saved;
}

sigset_t caught_set() {
  sigset_t set;
  ::sigemptyset(&set);
  for (int signal_number : CAUGHT) ::sigaddset(&set, signal_number);
  return set;
}

}  // namespace

StopSignals::StopSignals() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe");
  }
  wake_read = ends[0];
  wake_write = ends[1];
  first_stop = 0;
  for (int k = 0; k < 4; ++k) {
    (void)::sigaction(CAUGHT[k], nullptr, &previous_[k]);
    if (is_stop(CAUGHT[k]) && previous_[k].sa_handler == SIG_IGN) continue;
    struct sigaction action = {};
    action.sa_handler = on_signal;
    action.sa_flags = SA_RESTART | (CAUGHT[k] == SIGCHLD ? SA_NOCLDSTOP : 0);
    action.sa_mask = caught_set();
    (void)::sigaction(CAUGHT[k], &action, nullptr);
  }
}

StopSignals::~StopSignals() {
  for (int k = 0; k < 4; ++k) (void)::sigaction(CAUGHT[k], &previous_[k], nullptr);
  ::close(wake_read);
  ::close(wake_write);
  wake_read = wake_write = -1;
}

int StopSignals::stop_signal() const {
  return first_stop;
}

void StopSignals::wait() const {
  struct pollfd wake = {wake_read, POLLIN, 0};
  // A child's end always reaches the pipe: SIGCHLD is caught from before the first child
  // starts, and no signal is blocked but around a fork, where it waits to be delivered. The
  // time limit is a backstop all the same: were a wake-up ever lost, the loop would look at
  // its children again within a second rather than wait for ever. Interrupted, the loop
  // looks at them again too, which is all a wake-up asks for.
  if (::poll(&wake, 1, BACKSTOP_MILLISECONDS) > 0) {
    char bytes[64];
    while (::read(wake_read, bytes, sizeof bytes) > 0) {
    }
  }
}

StopSignals::Held::Held(const StopSignals&) {
  const sigset_t set = caught_set();
  ::sigprocmask(SIG_BLOCK, &set, &previous_);
}

StopSignals::Held::~Held() {
  ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

void StopSignals::Held::release_in_child(const StopSignals& signals) {
  for (int k = 0; k < 4; ++k) (void)::sigaction(CAUGHT[k], &signals.previous_[k], nullptr);
  ::close(wake_read);
  ::close(wake_write);
  ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

void end_by_signal(int signal_number) {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  ::sigemptyset(&action.sa_mask);
  (void)::sigaction(signal_number, &action, nullptr);
  sigset_t set;
  ::sigemptyset(&set);
  ::sigaddset(&set, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal_number);
  // Not reached for the stop signals, whose default ends the process.
  std::_Exit(128 + signal_number);
}

}  // namespace obr
