// The walk over the triples. The run's thread finds and tests each triple in order and keeps
// the carry of the corrected arrays; batches of triples are corrected and formatted on the
// helpers, each triple into a block of its own; the run's thread writes the blocks in the
// triples' order. The file is the one that correcting and writing each triple in turn gives,
// and a failed write ends the run at the same triple. The first write waits for the output's
// start (output_start.h).
#pragma once

#include <cstdint>

namespace obr {

class Channel;
class WorkerPool;
struct RecordStore;
class OutputStart;
class RunObserver;

void walk_triples(Channel& output, const RecordStore& store, int32_t control_mode_offset,
                  double angle_offset, WorkerPool& pool, OutputStart& output_start,
                  RunObserver& observer);

}  // namespace obr
