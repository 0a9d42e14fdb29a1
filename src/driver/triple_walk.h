// The walk over the triples. The run's thread finds and tests each triple in order and keeps
// the carry of the corrected arrays; batches of triples are corrected and formatted on the
// helpers, each triple into a block of its own, large enough for any triple; the run's thread
// writes the blocks in the triples' order. The file is the one that correcting and writing each
// triple in turn gives, and a failed write ends the run at the same triple. The first write waits
// for the output's start (output_start.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace obr {

class Channel;
class WorkerPool;
struct RecordStore;
class OutputStart;
class RunObserver;

// The triples' blocks are taken from `block_memory` as far as it holds them
// (walk_memory_bytes() bytes hold them all), each other block its own memory.
void walk_triples(Channel& output, const RecordStore& store, int32_t control_mode_offset,
                  double angle_offset, WorkerPool& pool, OutputStart& output_start,
                  RunObserver& observer, std::span<char> block_memory);

// The memory of every block of the walk with `helpers` helpers, triples of the largest size.
size_t walk_memory_bytes(unsigned helpers);

}  // namespace obr
