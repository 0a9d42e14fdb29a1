// The signal dispositions a run starts from, whatever its parent left it. A file-size limit
// or a reader that went away must end in a failed write and its diagnostic, not in a death by
// signal, an inherited "ignore" for SIGCHLD would take the batch's children from it, and a
// signal inherited blocked would never arrive.
#pragma once

namespace obr {

// Ignores SIGXFSZ and SIGPIPE, sets SIGCHLD to its default and blocks no signal. Allocates
// nothing; call it first thing.
void set_signal_dispositions();

}  // namespace obr
