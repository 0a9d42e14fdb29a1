// The tables that obr --table writes: what a run reads from a data set (the raw record file,
// the ship track file), what its walk makes of the triples, and the corrected file it wrote.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace obr {

enum class TableKind : uint8_t { raw, ship, triples, corrected };

// The kind of table named on the command line; none for an unknown name.
inline std::optional<TableKind> table_kind_named(std::string_view name) {
  if (name == "raw") return TableKind::raw;
  if (name == "ship") return TableKind::ship;
  if (name == "triples") return TableKind::triples;
  if (name == "corrected") return TableKind::corrected;
  return std::nullopt;
}

}  // namespace obr
