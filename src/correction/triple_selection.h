// Finding the next record triple from the walk's position: kinds 2, 0, 1 open a triple of
// mode l, kinds 4, 3, 5 one of mode h. The pattern test is lenient: one matching follower is
// enough, and a refused start moves on by one record in mode l and by two in mode h.
#pragma once

#include <cstdint>

namespace obr {

struct RecordStore;

// The two patterns of a triple: kinds 2, 0, 1 (mode l) and kinds 4, 3, 5 (mode h).
enum class ModeLetter : uint8_t { l, h };

// The letter of a mode, as the report writes it.
constexpr char letter_of(ModeLetter mode) {
  return mode == ModeLetter::l ? 'l' : 'h';
}

// The kind codes of the three records of a triple in one mode, and the records by which the
// search moves on when a start record's followers match neither.
struct TriplePattern {
  int32_t opening;
  int32_t second;
  int32_t third;
  int32_t step_when_refused;
};
inline constexpr TriplePattern MODE_L_PATTERN{2, 0, 1, 1};
inline constexpr TriplePattern MODE_H_PATTERN{4, 3, 5, 2};

struct WalkState {
  int32_t i = 1;                           // the record tried as the first of a triple
  ModeLetter mode_letter = ModeLetter::l;  // settled once a start record was met
  int32_t mode_offset = 0;                 // mode h: the offset of the tilt record
};

// Moves state.i to the next triple and settles its mode; false when fewer than three
// records are left at state.i.
bool find_next_triple(const RecordStore& store, int32_t control_mode_offset, WalkState& state);

}  // namespace obr
