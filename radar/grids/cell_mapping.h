// Which cell of an hourly file's grid feeds each cell of the result grid:
// the source cell that holds the result cell's centre, the grids meeting
// through latitude and longitude. Built once per run for each grid the hours
// come on, so that reading an hour on another grid is one lookup per cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/grid.h"
#include "core/worker_pool.h"

namespace tarnwick {

enum class MappingKind {
  kIdentity,  // the result cell n is the source's stored cell n
  kRowFlip,   // the same grid, stored north row first: its rows in reverse order
  kTable,     // Table() gives the source cell of each result cell
};

class CellMapping {
 public:
  /// The source index of a result cell whose centre lies outside the source.
  static constexpr uint32_t kOutside = UINT32_MAX;

  /// The mapping of hours on grid `source` onto results on grid `result`,
  /// its rows split over `pool` if given; the same table for any pool.
  CellMapping(GridKind source, GridKind result, WorkerPool* pool = nullptr);

  /// Whether the caller can copy the hours without a table, as they are or
  /// with their rows reversed.
  MappingKind Kind() const { return kind_; }

  /// For the result cell at position `result_index` of the memory order,
  /// the position in the source file's storage order of the cell that feeds
  /// it, or kOutside.
  uint32_t SourceIndex(size_t result_index) const;
  /// SourceIndex() of every result cell in memory order; empty unless the
  /// kind is MappingKind::kTable.
  const std::vector<uint32_t>& Table() const { return table_; }

  /// The value of a source cell without a value.
  static constexpr uint16_t kNoValue = 0xFFFF;
  /// Adds to sums[i] the value of the source cell that feeds the result cell
  /// first + i, for i = 0 .. count - 1, taking the source's cells in storage
  /// order from `values`; a cell outside the source or kNoValue adds nothing,
  /// every other adds `unit` besides its value (0, or kHourUnit to count hours).
  void AddValues(const uint16_t* values, size_t first, size_t count, uint32_t* sums,
                 uint32_t unit = 0) const;

 private:
  // Result cells first .. first + length - 1 fed by the stored source cells
  // source .. source + length - 1: the table in stretches, so that adding an
  // hour runs over neighbouring cells as the machine likes it.
  struct Run {
    uint32_t first;
    uint32_t source;  // kOutside for a stretch outside the source
    uint32_t length;
  };

  GridKind source_;
  MappingKind kind_;
  std::vector<uint32_t> table_;
  std::vector<Run> runs_;
};

}  // namespace tarnwick
