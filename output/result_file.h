// The result file: the index as an ESRI ASCII grid. Six header lines, each
// ended by CR LF (ResultHeader()), then one line without an end that holds
// all values, rows from the northern (y = rows) down to y = 1 and in each
// row x = 1 to the last column, every value truncated toward zero and
// followed by one blank.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/calendar_day.h"
#include "core/file_system.h"
#include "core/grid.h"
#include "core/worker_pool.h"

namespace tarnwick {

/// The path of the projection file that belongs to a result file.
std::string ProjectionFileName(const std::string& NameDatei);

/// The path of the result file: `ZielPfad` + "VorRegIdx_" + year digits 3 and
/// 4 of `datumZeitcalc` + month and day of `datumZeitaktuell` + "_" +
/// `AnzahlvorTage` + ".asc".
std::string ResultFileName(const std::string& ZielPfad, CalendarDay datumZeitaktuell,
                           CalendarDay datumZeitcalc, int32_t AnzahlvorTage);

/// Appends the decimal text of `value` truncated toward zero and one blank at
/// `out` (room for 21 bytes); returns the new end. Throws EInvalidOp for a
/// value outside the signed 64-bit range or not a number.
char* FormatCell(double value, char* out);

/// The console line that names a result file.
std::string ResultLine(const std::string& NameDatei);

/// The path of the valid-hours grid beside a result file: "<result>_hours.asc".
std::string HoursFileName(const std::string& NameDatei);
/// The path of the quick-look picture beside a result file: "<result>.png".
std::string PictureFileName(const std::string& NameDatei);

/// What may be written beside a result, committed together with it.
struct ResultExtras {
  /// The ESRI ASCII grids and their projection files: false when the run
  /// keeps its grids in a NetCDF record only, the picture alone then written.
  bool grids = true;
  /// The valid hours of each cell: HoursFileName() and its projection file.
  const HoursGrid* hours = nullptr;
  /// The title of the quick-look picture (QuickLookPng()) when there is to be
  /// one: PictureFileName().
  std::optional<std::string> picture_title;
};

/// Writes the result file `NameDatei` on the grid `grid`, formatting on the
/// pool's threads, its projection file (ResultProjection()) and the extras,
/// the picture encoded on a thread of its own meanwhile.
/// Throws EInOutError (3 for a path of more than 259 characters) or
/// EInvalidOp; the files take their names together: on failure nothing is
/// left behind and older files of those names stay as they were.
void WriteResultFile(FileSystem& fs, const std::string& NameDatei, GridKind grid,
                     const IndexGrid& VorRegIdx, WorkerPool& pool, const ResultExtras& extras = {});

}  // namespace tarnwick
