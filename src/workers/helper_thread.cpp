// A flag of each thread.
#include "workers/helper_thread.h"

namespace obr {

namespace {

thread_local bool is_helper = false;

}  // namespace

bool on_helper_thread() {
  return is_helper;
}

void mark_helper_thread() {
  is_helper = true;
}

}  // namespace obr
