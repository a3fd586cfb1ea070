// The catchments of a result grid: which catchment each cell lies in, so
// that the index can be summed up per catchment. The catchments come as an
// ESRI ASCII grid of whole-number IDs on the result grid, as GIS tools
// rasterize a shapefile (see catchment_grid_reader.h).
#pragma once

#include <cstdint>
#include <vector>

#include "core/grid.h"

namespace tarnwick {

/// The catchment of every cell of a result grid. A cell belongs to at most
/// one catchment; each catchment has an ID, a whole number other than 0.
class CatchmentGrid {
 public:
  /// The catchments of `cell_ids`, one ID per cell of the grid `kind` in
  /// storage order, 0 for a cell in no catchment.
  CatchmentGrid(GridKind kind, const std::vector<int64_t>& cell_ids);

  GridKind Kind() const { return kind_; }
  size_t Cells() const { return slots_.size(); }
  /// The ID of the cell at storage position `n`; 0 for a cell in no catchment.
  int64_t IdAt(size_t n) const { return slots_[n] == 0 ? 0 : ids_[slots_[n] - 1]; }
  /// The IDs of the catchments, ascending.
  const std::vector<int64_t>& Ids() const { return ids_; }
  /// The number of cells of each catchment, in the order of Ids().
  const std::vector<int64_t>& CellCounts() const { return cell_counts_; }

  /// Cells next to each other in storage order that lie in one catchment.
  struct Run {
    uint32_t start;   // the storage position of the first cell
    uint32_t length;  // the number of cells
    uint32_t slot;    // the position of the catchment in Ids()
  };
  /// The cells of all catchments as runs, in storage order.
  const std::vector<Run>& Runs() const { return runs_; }

 private:
  GridKind kind_;
  std::vector<int64_t> ids_;
  std::vector<int64_t> cell_counts_;
  std::vector<uint32_t> slots_;  // per cell: 1 + the position in ids_, 0 for none
  std::vector<Run> runs_;
};

}  // namespace tarnwick
