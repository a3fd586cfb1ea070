// Catchment tables: the index of each event summed up per catchment, one
// CSV row per catchment and event, so that hydrologists get a time series per
// catchment instead of a grid.
#pragma once

#include <cstdint>
#include <string>

#include "core/calendar_day.h"
#include "core/file_system.h"
#include "output/catchment_grid.h"

namespace tarnwick {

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
