/*
 * Lays out the NetCDF file of a record and computes the geographic coordinates of its cells.
 * DefineNetcdfRecord() creates the file, defines dimensions, variables and attributes, writes the
 * x and y axes and closes it; time, latitude, longitude and the event grids get no values here.
 * CellDegrees() supplies latitudes or longitudes for a band of rows. Both take the projection from
 * PlaneOf() and the cell centres from Centres(), so the axes, the mapping attributes and the
 * degrees describe the same plane.
 */
#include "output/netcdf_layout.h"

#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>

#include "output/result_grids.h"

namespace tarnwick {
namespace {

// The planes of the grids, in metres: the RADOLAN sphere for the two grids
// of the binary products, WGS84 for the grid of the HDF5 product, whose
// false easting and northing put its north-western cell centre at 0, 0.
struct Plane {
  double semi_major_m;
  double inverse_flattening;  // 0 for the sphere
  // Both offsets are part of the stored x and y; CellDegrees() subtracts them to get back to the
  // pole as origin.
  double false_easting_m;
  double false_northing_m;
};
// In degrees: the meridian along which x is constant, and below it the latitude at which the
// projection is true to scale.
constexpr double kCentralMeridian = 10.0;
constexpr double kStandardParallel = 60.0;

Plane PlaneOf(GridKind kind) {
  if (kind == GridKind::kGrid1200x1100) {
    return {6378137.0, 298.257223563, 543196.83521776402, 3622588.8619310018};
  }
  return {6370040.0, 0.0, 0.0, 0.0};
}

// The projection of the .prj in metres: the sphere grids' .prj is in
// kilometres, as their ESRI ASCII header is; the record's x and y are metres.
std::string WktInMetres(GridKind kind) {
  std::string wkt = ResultProjection(kind);
  const std::string km = "UNIT[\"Kilometer\",1000.0]";
  // The last match is taken, as the unit of the projected plane follows that of the geographic
  // system. A text without this unit stays unchanged.
  if (const size_t at = wkt.rfind(km); at != std::string::npos) {
    wkt.replace(at, km.size(), "UNIT[\"Meter\",1.0]");
  }
  return wkt;
}

double MetresPerUnit(GridKind kind) { return kind == GridKind::kGrid1200x1100 ? 1.0 : 1000.0; }

// The centres of `count` cells from `corner` on, in metres, to the millimetre.
std::vector<double> Centres(double corner, double cellsize, int count, double metres_per_unit) {
  std::vector<double> centres(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    // Index 0 is the cell at the corner, so y grows with the row. A corner of -523.4622 with cells
    // of 1 km gives (-523.4622 + 0.5) * 1000 = -522962.2 m; the rounding below removes the binary
    // noise of that product.
    const double metres = (corner + (i + 0.5) * cellsize) * metres_per_unit;
    centres[static_cast<size_t>(i)] = std::round(metres * 1000.0) / 1000.0;
  }
  return centres;
}

// Stops at the first failing call and keeps its code.
struct Calls {
  int status = NC_NOERR;
  // The netCDF call is the argument, so later calls are still made after a failure; only their
  // codes are dropped.
  Calls& operator<<(int code) {
    if (status == NC_NOERR) status = code;
    return *this;
  }
};

// The length is passed without the closing zero byte, which netCDF does not need.
void Text(Calls& calls, int ncid, int var, const char* name, const std::string& value) {
  calls << nc_put_att_text(ncid, var, name, value.size(), value.c_str());
}
void Number(Calls& calls, int ncid, int var, const char* name, double value) {
  calls << nc_put_att_double(ncid, var, name, NC_DOUBLE, 1, &value);
}
void Whole(Calls& calls, int ncid, int var, const char* name, int value) {
  calls << nc_put_att_int(ncid, var, name, NC_INT, 1, &value);
}

// A grid of the events, (time, y, x), one chunk per event, shuffled and
// deflated, with the mapping and the cells' coordinates.
int EventGrid(Calls& calls, int ncid, const int dims[3], const char* name, GridShape shape) {
  int var = -1;
  calls << nc_def_var(ncid, name, NC_INT, 3, dims, &var);
  // One whole event is one chunk, so a single raw write stores an event's grid.
  const size_t chunk[3] = {1, static_cast<size_t>(shape.rows), static_cast<size_t>(shape.cols)};
  calls << nc_def_var_chunking(ncid, var, NC_CHUNKED, chunk);
  // Shuffle on, deflate on. Chunks are written raw with filter mask 0, so ShuffleInto() and
  // ChunkDeflater must produce just this pipeline; changing one side alone makes the grids
  // unreadable.
  calls << nc_def_var_deflate(ncid, var, 1, 1, kNetcdfDeflateLevel);
  Text(calls, ncid, var, "grid_mapping", "crs");
  Text(calls, ncid, var, "coordinates", "lat lon");
  return var;
}

}  // namespace

// Returns the first netCDF error code, or NC_NOERR. The file is closed again by then, so that
// libhdf5 can open it for the chunks.
int DefineNetcdfRecord(const std::string& path, const NetcdfSettings& settings) {
  const GridShape shape = ShapeOf(settings.grid);
  const GridGeometry geometry = GeometryOf(settings.grid);
  const Plane plane = PlaneOf(settings.grid);
  int ncid = -1;
  Calls calls;
  calls << nc_create(path.c_str(), NC_NETCDF4 | NC_CLOBBER, &ncid);
  // Without a file there is nothing to close; later errors run on to nc_close() instead.
  if (calls.status != NC_NOERR) return calls.status;
  int time_dim = -1, y_dim = -1, x_dim = -1;
  // Unlimited, so that RawChunkFile::AppendTime() can lengthen the time axis and the event grids.
  calls << nc_def_dim(ncid, "time", NC_UNLIMITED, &time_dim);
  calls << nc_def_dim(ncid, "y", static_cast<size_t>(shape.rows), &y_dim);
  calls << nc_def_dim(ncid, "x", static_cast<size_t>(shape.cols), &x_dim);

  int time = -1, y = -1, x = -1, crs = -1, lat = -1, lon = -1;
  calls << nc_def_var(ncid, kTimeName, NC_DOUBLE, 1, &time_dim, &time);
  Text(calls, ncid, time, "standard_name", "time");
  Text(calls, ncid, time, "long_name", "event date");
  // The unit of the `day` that AppendTime() writes; the two must change together.
  Text(calls, ncid, time, "units", "days since 1970-01-01 00:00:00");
  Text(calls, ncid, time, "calendar", "proleptic_gregorian");
  Text(calls, ncid, time, "axis", "T");
  // Variables named like their dimension are its coordinate variables. The tuples carry pointers,
  // so that the loop sets y and x for the writes further down.
  for (auto [var, dim, name, axis] : {std::tuple{&y, y_dim, "y", "Y"}, std::tuple{&x, x_dim, "x", "X"}}) {
    calls << nc_def_var(ncid, name, NC_DOUBLE, 1, &dim, var);
    Text(calls, ncid, *var, "standard_name", std::string("projection_") + name + "_coordinate");
    Text(calls, ncid, *var, "long_name", std::string(name) + " coordinate of the cell centre");
    Text(calls, ncid, *var, "units", "m");
    Text(calls, ncid, *var, "axis", axis);
  }

  // A scalar that gets no value: it exists to carry the projection's attributes, and the event
  // grids refer to it by name.
  calls << nc_def_var(ncid, "crs", NC_INT, 0, nullptr, &crs);
  Text(calls, ncid, crs, "grid_mapping_name", "polar_stereographic");
  Number(calls, ncid, crs, "straight_vertical_longitude_from_pole", kCentralMeridian);
  Number(calls, ncid, crs, "latitude_of_projection_origin", 90.0);
  Number(calls, ncid, crs, "standard_parallel", kStandardParallel);
  Number(calls, ncid, crs, "false_easting", plane.false_easting_m);
  Number(calls, ncid, crs, "false_northing", plane.false_northing_m);
  // An exact comparison works, as PlaneOf() returns a literal 0.0 for the sphere.
  if (plane.inverse_flattening == 0.0) {
    Number(calls, ncid, crs, "earth_radius", plane.semi_major_m);
  } else {
    Number(calls, ncid, crs, "semi_major_axis", plane.semi_major_m);
    Number(calls, ncid, crs, "inverse_flattening", plane.inverse_flattening);
  }
  Text(calls, ncid, crs, "crs_wkt", WktInMetres(settings.grid));

  const int cell_dims[2] = {y_dim, x_dim};
  for (auto [var, name, standard, units] :
       {std::tuple{&lat, kLatName, "latitude", "degrees_north"},
        std::tuple{&lon, kLonName, "longitude", "degrees_east"}}) {
    calls << nc_def_var(ncid, name, NC_FLOAT, 2, cell_dims, var);
    // Bands of full width, the shape that CellDegrees() returns when asked for
    // kCoordinateChunkRows rows.
    const size_t chunk[2] = {static_cast<size_t>(kCoordinateChunkRows), static_cast<size_t>(shape.cols)};
    calls << nc_def_var_chunking(ncid, *var, NC_CHUNKED, chunk);
    calls << nc_def_var_deflate(ncid, *var, 1, 1, kNetcdfDeflateLevel);
    Text(calls, ncid, *var, "standard_name", standard);
    Text(calls, ncid, *var, "long_name", std::string(standard) + " of the cell centre");
    Text(calls, ncid, *var, "units", units);
  }

  const int event_dims[3] = {time_dim, y_dim, x_dim};
  const int index = EventGrid(calls, ncid, event_dims, kIndexName, shape);
  const int fill = -1;  // the cells that --min-hours masks, as in the ESRI ASCII grid
  // The fill value is a stored number, compared before scaling; `fill` must have the variable's
  // type, int.
  calls << nc_def_var_fill(ncid, index, NC_FILL, &fill);
  Text(calls, ncid, index, "long_name", "antecedent precipitation index (Vorregenindex)");
  Text(calls, ncid, index, "units", "mm");
  // The stored integers are tenths of a millimetre: 123 reads as 12.3 mm.
  Number(calls, ncid, index, "scale_factor", 0.1);
  Whole(calls, ncid, index, "method", settings.Methode);
  Whole(calls, ncid, index, "N", settings.AnzahlvorTage);
  if (settings.Methode != 2) Number(calls, ncid, index, "k", settings.Konstante_k);
  Text(calls, ncid, index, "comment",
       "sum over j = 1 .. N of k^j times the precipitation of day j before the event, "
       "truncated to whole 0.1 mm");
  // Without valid_hours the dataset does not exist, and opening it by this name fails.
  if (settings.valid_hours) {
    const int hours = EventGrid(calls, ncid, event_dims, kHoursName, shape);
    Text(calls, ncid, hours, "long_name", "valid hours of the event's days");
    Text(calls, ncid, hours, "units", "1");
  }

  Text(calls, ncid, NC_GLOBAL, "Conventions", "CF-1.8");
  Text(calls, ncid, NC_GLOBAL, "title", "Vorregenindex (antecedent precipitation index) from RADOLAN RW");
  Text(calls, ncid, NC_GLOBAL, "source", settings.source);
  Text(calls, ncid, NC_GLOBAL, "history", settings.history);
  calls << nc_enddef(ncid);

  const std::vector<double> xs = Centres(geometry.xllcorner, geometry.cellsize, shape.cols,
                                         MetresPerUnit(settings.grid));
  const std::vector<double> ys = Centres(geometry.yllcorner, geometry.cellsize, shape.rows,
                                         MetresPerUnit(settings.grid));
  calls << nc_put_var_double(ncid, x, xs.data());
  calls << nc_put_var_double(ncid, y, ys.data());
  // Closed after errors too, to release the file. An error in writing out can first show here, so
  // its code counts when no earlier call failed.
  const int closed = nc_close(ncid);
  return calls.status != NC_NOERR ? calls.status : closed;
}

// Returns `rows` full rows, row by row, starting at `first_row`, which must lie inside the grid.
// Rows beyond the grid stay 0, since a raw chunk at the edge needs its full size: with 900 rows, a
// band of 200 from row 800 has 100 computed rows and 100 of zeros.
std::vector<float> CellDegrees(GridKind kind, bool latitude, int first_row, int rows) {
  const GridShape shape = ShapeOf(kind);
  const GridGeometry geometry = GeometryOf(kind);
  const Plane plane = PlaneOf(kind);
  const std::vector<double> xs =
      Centres(geometry.xllcorner, geometry.cellsize, shape.cols, MetresPerUnit(kind));
  const std::vector<double> ys =
      Centres(geometry.yllcorner, geometry.cellsize, shape.rows, MetresPerUnit(kind));
  // The inverse of the polar stereographic projection (Snyder, Map
  // Projections, 21-33 to 21-41): the distance from the pole gives the
  // conformal latitude, a series in the eccentricity the geodetic one.
  constexpr double kPi = std::numbers::pi;
  // For the sphere f and so e are 0: the series terms vanish and the power in t_c is 1, so the
  // same formulas serve both planes.
  const double f = plane.inverse_flattening == 0.0 ? 0.0 : 1.0 / plane.inverse_flattening;
  const double e2 = f * (2.0 - f), e = std::sqrt(e2), e4 = e2 * e2, e6 = e4 * e2, e8 = e4 * e4;
  const double phi_c = kStandardParallel * kPi / 180.0;
  const double m_c = std::cos(phi_c) / std::sqrt(1.0 - e2 * std::sin(phi_c) * std::sin(phi_c));
  const double t_c = std::tan(kPi / 4 - phi_c / 2) /
                     std::pow((1 - e * std::sin(phi_c)) / (1 + e * std::sin(phi_c)), e / 2);
  // Turns a distance from the pole into the projection's t. On the sphere this is tan(15°) /
  // (6370040 * 0.5), about 8.413e-8 per metre.
  const double t_per_metre = t_c / (plane.semi_major_m * m_c);
  const double s2 = e2 / 2 + 5 * e4 / 24 + e6 / 12 + 13 * e8 / 360;
  const double s4 = 7 * e4 / 48 + 29 * e6 / 240 + 811 * e8 / 11520;
  const double s6 = 7 * e6 / 120 + 81 * e8 / 1120;
  const double s8 = 4279 * e8 / 161280;
  std::vector<float> degrees(static_cast<size_t>(rows) * xs.size(), 0.0f);
  for (int row = first_row; row < std::min(first_row + rows, shape.rows); ++row) {
    const double dy = ys[static_cast<size_t>(row)] - plane.false_northing_m;
    float* out = &degrees[static_cast<size_t>(row - first_row) * xs.size()];
    for (size_t col = 0; col < xs.size(); ++col) {
      const double dx = xs[col] - plane.false_easting_m;
      double value;
      if (latitude) {
        // Latitude depends on the distance alone. On the sphere, 4,000 km from the pole give t =
        // 0.3365, an arctangent of 18.6° and a latitude of 90 - 37.2 = 52.8°.
        const double chi = kPi / 2 - 2 * std::atan(std::hypot(dx, dy) * t_per_metre);
        value = chi + s2 * std::sin(2 * chi) + s4 * std::sin(4 * chi) + s6 * std::sin(6 * chi) +
                s8 * std::sin(8 * chi);
        value *= 180.0 / kPi;
      } else {
        // South of the pole dy is negative, hence the sign: dx = 0 gives the central meridian,
        // while dx = -500 km at dy = -4,000 km gives 10 - 7.125 = 2.875°.
        value = kCentralMeridian + std::atan2(dx, -dy) * 180.0 / kPi;
      }
      out[col] = static_cast<float>(value);
    }
  }
  return degrees;
}

}  // namespace tarnwick
