// Whether the calling thread is one of the helpers that the worker pool or a side task
// started, rather than the thread that runs the program: a refusal of memory, for instance,
// ends the run only on the run's own thread.
#pragma once

namespace obr {

bool on_helper_thread();

// Marks the calling thread as a helper, for the threads that this folder starts.
void mark_helper_thread();

}  // namespace obr
