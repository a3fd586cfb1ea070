// The record of a run: every event of a series in one CF-NetCDF file
// (NetCDF-4 on HDF5) with a time axis, georeferenced once and compressed, as
// flood-forecasting systems (Delft-FEWS) and xarray, QGIS and GDAL take a
// series of grids. It is written under a temporary name as the events come
// and takes its name when committed, holding exactly the events added.
#pragma once

#include <memory>
#include <string>

#include "core/calendar_day.h"
#include "core/file_system.h"
#include "core/grid.h"
#include "core/worker_pool.h"
#include "output/netcdf_layout.h"

namespace tarnwick {

/// The path of the record: `ZielPfad` + "VorRegIdx_<yymmdd>_<N>.nc" for one
/// event, "VorRegIdx_<yymmdd of first>-<yymmdd of last>_<N>.nc" for a series,
/// named as the catchment table is.
std::string NetcdfFileName(const std::string& ZielPfad, CalendarDay first, CalendarDay last,
                           int32_t AnzahlvorTage);

/// The console line that names a record.
std::string NetcdfLine(const std::string& name);

class NetcdfRecord {
 public:
  /// Starts the record `name` with its coordinates and no event. Throws
  /// EInOutError (3 for a path of more than 259 characters).
  NetcdfRecord(FileSystem& fs, const std::string& name, const NetcdfSettings& settings,
               WorkerPool& pool);
  /// A record not committed leaves nothing behind.
  ~NetcdfRecord();
  NetcdfRecord(const NetcdfRecord&) = delete;
  NetcdfRecord& operator=(const NetcdfRecord&) = delete;

  /// Adds the event `event` after those added before: `VorRegIdx` truncated
  /// toward zero, as the ESRI ASCII grid holds it, and its valid hours where
  /// the settings ask for them. The grids are copied; they are deflated a few
  /// events at a time on the pool's threads. Throws EInvalidOp or EOverflow
  /// for a value beyond the 32-bit range, EInOutError.
  void Add(CalendarDay event, const IndexGrid& VorRegIdx, const HoursGrid* hours);
  /// The events added.
  size_t Events() const;
  /// Writes what is left, closes the file and puts it in place, replacing an
  /// older file of its name; on failure that file stays as it was. Throws
  /// EInOutError.
  void Commit();

 private:
  struct Writer;
  std::unique_ptr<Writer> writer_;
};

}  // namespace tarnwick
