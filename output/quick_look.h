// The quick-look picture of a result: the index field one pixel per cell,
// north up, in nine classes of a colour-blind-safe sequential palette, with
// the title and a legend to the right of the map, as PNG bytes. Users see the
// field before they load the grid into a GIS. The same grid and title give
// the same bytes on every platform built with the same libpng and zlib.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/grid.h"
#include "core/worker_pool.h"
#include "output/colour_classes.h"

namespace tarnwick {

/// The quick-look picture of a result grid as PNG bytes, for the caller to
/// write. `values` holds shape.Cells() values in memory order (index n =
/// (y - 1) * cols + (x - 1), y = 1 the southern row) in 0.1 mm; a value that
/// truncates to -1 (-2 < v <= -1) marks a cell without a valid value. The map
/// fills the picture from its top-left pixel, the north-western cell; the
/// UTF-8 `title` and the legend stand to its right. Throws std::bad_alloc if
/// memory runs out.
std::vector<uint8_t> QuickLookPng(const double* values, GridShape shape, const std::string& title);

/// The same picture in two steps: drawn on the threads of a pool, then
/// encoded, which may run on another thread while the pool does other work.
class QuickLook {
 public:
  /// Draws the picture of QuickLookPng(); the map's rows on `pool`.
  QuickLook(const double* values, GridShape shape, const std::string& title, WorkerPool& pool);
  /// The picture as PNG bytes, the bytes of QuickLookPng(). Throws
  /// std::bad_alloc if memory runs out.
  std::vector<uint8_t> Png() const;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<uint8_t> packed_;  // the rows at 4 bits a pixel
};

}  // namespace tarnwick
