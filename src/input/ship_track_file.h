// Loading the ship track file: one read of seven values for each loaded record, of which the
// last three are the ship's speed, heading and course. There is no end-of-file handling.
#pragma once

namespace obr {

class Channel;
class ReadObserver;
struct RecordStore;

// The observer hears of every ship line that carries other than seven values.
void load_ship_track_file(Channel& channel, RecordStore& store, ReadObserver& observer);

}  // namespace obr
