// The layout of a NetCDF record as CF 1.8 describes a time series of grids:
// the dimensions, the coordinate variables, the grid mapping of the result
// grid's polar stereographic plane, the cells' latitude and longitude and the
// variables of the events, with their attributes. Only the writer of the
// record (netcdf_record.cc) uses it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/grid.h"

namespace tarnwick {

/// What the record states about the run beside its grids.
struct NetcdfSettings {
  GridKind grid = GridKind::kGrid900x900;
  int32_t Methode = 1;
  int32_t AnzahlvorTage = 30;
  double Konstante_k = 0.9;  // methods 1 and 3
  bool valid_hours = false;  // a variable valid_hours beside VorRegIdx
  std::string source;        // the program and its version
  std::string history;       // when and with which command line the run was started
};

/// The deflate level of every chunk: real grids shrink almost as much as at
/// higher levels, at a fraction of the time.
constexpr int kNetcdfDeflateLevel = 2;
/// The rows of the cells' latitude and longitude in one chunk, so that they
/// are compressed on several threads.
constexpr int kCoordinateChunkRows = 100;

/// The names of the variables, as the record's readers find them.
inline constexpr char kTimeName[] = "time";
inline constexpr char kIndexName[] = "VorRegIdx";
inline constexpr char kHoursName[] = "valid_hours";
inline constexpr char kLatName[] = "lat";
inline constexpr char kLonName[] = "lon";

/// Creates the NetCDF-4 file `path` (the system's path, as netCDF-C opens
/// it) with the record's dimensions, variables and attributes, and writes
/// the coordinates x and y; the time axis is empty, and the chunks of the
/// grids (events, latitude, longitude) are left to be written raw.
/// Returns the netCDF-C error code, NC_NOERR on success.
int DefineNetcdfRecord(const std::string& path, const NetcdfSettings& settings);

/// The latitude (`latitude` true) or longitude in degrees of the cell
/// centres of the grid `kind` in the `rows` rows from row `first_row` (0 the
/// southern one), rows from the south as the grids hold them; beyond the
/// grid's last row, zeros.
std::vector<float> CellDegrees(GridKind kind, bool latitude, int first_row, int rows);

}  // namespace tarnwick
