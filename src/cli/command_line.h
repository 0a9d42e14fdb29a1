// The program started with arguments: the options are parsed before anything is opened, then
// the usage text, the version or the run over the directories given.
#pragma once

namespace obr {

struct RecordStore;

// The program started without arguments: the run in the working directory, which ends the
// process.
[[noreturn]] void run_alone(RecordStore& store);

// Returns the exit status: 2 for a misuse of the command line.
int run_command_line(int argc, char** argv, RecordStore& store);

}  // namespace obr
