// Setting the start-up dispositions with sigaction, which allocates nothing.
#include "run_end/signal_dispositions.h"

#include <signal.h>

namespace obr {

namespace {

void set_disposition(int signal_number, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  ::sigemptyset(&action.sa_mask);
  // Fails only for an invalid signal number; these three are valid everywhere.
  (void)::sigaction(signal_number, &action, nullptr);
}

}  // namespace

void set_signal_dispositions() {
  set_disposition(SIGXFSZ, SIG_IGN);
  set_disposition(SIGPIPE, SIG_IGN);
  set_disposition(SIGCHLD, SIG_DFL);
  // A signal left blocked by the parent would never reach the run: a blocked SIGCHLD would
  // keep the batch from learning that a child ended, a blocked SIGTERM would not stop it.
  sigset_t none;
  ::sigemptyset(&none);
  (void)::sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace obr
