// The helpers' working memory, taken from the system once for the run: the raw record file's
// chunks are read into it while the file is loaded, and the walk's batches are formatted into
// it afterwards, so that the second phase writes the pages that the first has faulted in (all
// of them, or most where the walk needs more than the load).
// Large pages are asked for it: a fault of a small page here costs several microseconds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace obr {

class HelperMemory {
 public:
  // Pieces of the memory start at multiples of this.
  static constexpr size_t PIECE_ALIGNMENT = 64;

  // `bytes` bytes, or none when the system refuses them: the phases then take memory of their
  // own, as they do without helpers.
  explicit HelperMemory(size_t bytes);
  ~HelperMemory();
  HelperMemory(const HelperMemory&) = delete;
  HelperMemory& operator=(const HelperMemory&) = delete;

  std::span<char> bytes() { return {start_, size_}; }

  // `bytes` rounded up to a piece's alignment.
  static constexpr size_t piece(size_t bytes) {
    return (bytes + PIECE_ALIGNMENT - 1) & ~(PIECE_ALIGNMENT - 1);
  }

 private:
  char* start_ = nullptr;
  size_t size_ = 0;
  uintptr_t mapped_begin_ = 0;  // what is mapped, the region and any spare not given back
  uintptr_t mapped_end_ = 0;
};

// Pieces taken in turn from the front of lent memory (a HelperMemory's bytes, or none).
class MemoryPieces {
 public:
  explicit MemoryPieces(std::span<char> memory) : rest_(memory) {}
  // The next `bytes` bytes, or null when the memory has no room for them: the caller then takes
  // memory of its own.
  char* take(size_t bytes) {
    const size_t piece = HelperMemory::piece(bytes);
    if (piece > rest_.size()) return nullptr;
    char* taken = rest_.data();
    rest_ = rest_.subspan(piece);
    return taken;
  }

 private:
  std::span<char> rest_;
};

}  // namespace obr
