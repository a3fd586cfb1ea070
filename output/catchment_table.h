// Catchment tables: the index of each event summed up per catchment, one
// CSV row per catchment and event, so that hydrologists get a time series per
// catchment instead of a grid. The catchments come as an ESRI ASCII grid of
// whole-number IDs on the result grid, as GIS tools rasterize a shapefile.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/calendar_day.h"
#include "core/file_system.h"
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

/// The first line of a catchment table, with its LF.
extern const char kCatchmentTableHeader[];

/// The rows of one event in ID order, each ended by LF: date, ID, cells, valid
/// cells, and mean, smallest and greatest index of the valid cells in mm
/// with two decimals (empty without a valid cell). `result` holds the event's
/// index (0.1 mm) for catchments.Cells() cells in storage order; a cell is
/// valid unless its value truncated toward zero is -1, the masked value.
/// Throws EInvalidOp for a valid value that is not a number or beyond
/// about 9e16 mm.
std::string CatchmentRows(CalendarDay event, const CatchmentGrid& catchments, const double* result);

/// `tenths` (0.1 mm) as mm with two decimals, rounded half away from zero
/// from the exact value ("0.13" for 1.25, "-0.13" for -1.25, "0.00" for
/// -0.04). Throws EInvalidOp for a value that is not a number or beyond
/// about 9e16 mm.
std::string MillimetreText(long double tenths);

/// The path of the table: `ZielPfad` + "VorRegIdx_<yymmdd>_<N>.csv" for an
/// event alone, "VorRegIdx_<yymmdd of first>-<yymmdd of last>_<N>.csv" for
/// a series; yy are digits 3 and 4 of the year, as in the result names.
std::string CatchmentTableName(const std::string& ZielPfad, CalendarDay first, CalendarDay last,
                               int32_t AnzahlvorTage);

/// Writes the table `text` (kCatchmentTableHeader and rows) as the file
/// `name`; it takes its name only when complete, and an older table of that
/// name stays as it was on failure. Throws EInOutError.
void WriteCatchmentTable(FileSystem& fs, const std::string& name, const std::string& text);

/// The console line that names a catchment table.
std::string TableLine(const std::string& name);

}  // namespace tarnwick
