// Reading the catchment grid that GIS tools write: an ESRI ASCII grid of
// whole-number IDs, checked against the result grid it is meant for.
#pragma once

#include <optional>
#include <string>

#include "core/file_system.h"
#include "core/grid.h"
#include "output/catchment_grid.h"

namespace tarnwick {

/// A catchment grid read from a file, or the German message of why it could
/// not be read.
struct CatchmentGridOrError {
  std::optional<CatchmentGrid> grid;
  std::string error;  // empty when `grid` holds the grid
};

/// Reads the ESRI ASCII grid `path` of catchment IDs and checks that it lies
/// on the result grid `kind`. Header keys in any case, corner or centre,
/// NODATA_value optional, blanks or tabs, decimal point or comma, LF or CR LF,
/// any number of values per line; NODATA and 0 mean no catchment. Every
/// failure of the file comes back as a message naming `path` as given.
CatchmentGridOrError ReadCatchmentGrid(FileSystem& fs, const std::string& path, GridKind kind);

}  // namespace tarnwick
