// The short usage text; the manual page tells the rest.
#include "cli/usage.h"

#include "cli/version.h"

namespace obr {

// Builds both texts whole and returns them as strings. Nothing is printed here and no state is
// kept, so the caller picks the stream and the exit status, and the two functions can be called in
// any order.
std::string usage_text() {
  // The adjacent literals are joined into one string at compile time, so each line carries its own
  // newline; leaving one out would run two lines together. The option descriptions are aligned by
  // spaces inside the literals and start after 19 characters, which a new option has to match.
  return "Usage: obr [OPTIONS] [DIR...]\n"
         "Removes the ship's motion from the data set of each working directory DIR (by\n"
         "default the current one): reads obr.inp, the raw record file and the ship track\n"
         "file it names, and writes corrected/NAME.raw. Run without arguments, obr works in\n"
         "the current directory and prints nothing unless it fails.\n"
         "\n"
         "Options:\n"
         "  --check          do everything up to the output and change no file: the same\n"
         "                   diagnostics, exit status and report as the run, nothing written\n"
         "  -j N, --jobs N   run at most N data sets at once (default: the CPUs obr may use)\n"
         "  --report         print a tab-separated line of counts for each data set on\n"
         "                   standard output\n"
         "  --report=long    print a tab-separated table of events instead: each dropped\n"
         "                   triple, value written as asterisks and irregular input line\n"
         "  --table=KIND     print what obr reads from the data set DIR as a tab-separated\n"
         "                   table, and correct nothing: KIND raw (the raw record file),\n"
         "                   ship (the ship track file), triples (the triples found and what\n"
         "                   became of them) or corrected (the corrected file written)\n"
         "  -h, --help       print this text and exit\n"
         "  --version        print the version and exit\n"
         "\n"
         "Each data set runs in a process of its own; the diagnostics of a failing one follow\n"
         "a line naming its directory. The exit status is 0 when every data set worked, else\n"
         "that of the first failing directory in the order given. See man obr.\n";
}

// The first operand is made a std::string so that + concatenates; a bare literal plus another
// character array would not compile.
std::string version_text() {
  return std::string("obr ") + PROGRAM_VERSION + "\n";
}

}  // namespace obr
