#include "app/library_versions.h"

#include <bzlib.h>
#include <hdf5.h>
#include <libdeflate.h>
#include <netcdf.h>
#include <png.h>
#include <zlib.h>

namespace tarnwick {
namespace {

// The version at the start of a library's text: "1.0.8, 13-Jul-2019" -> "1.0.8".
std::string Leading(const char* text) {
  const std::string version = text ? text : "?";
  return version.substr(0, version.find_first_of(", "));
}

std::string Hdf5Version() {
  unsigned major = 0, minor = 0, release = 0;
  if (H5get_libversion(&major, &minor, &release) < 0) return "?";
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(release);
}

}  // namespace

std::vector<std::string> VersionText() {
  // In the order of cmake/libraries.txt, which the tests hold this to.
  const std::string libraries[] = {
      "zlib " + Leading(zlibVersion()),
      "bzip2 " + Leading(BZ2_bzlibVersion()),
      "libdeflate " + Leading(LIBDEFLATE_VERSION_STRING),  // no call for it
      "libpng " + Leading(png_get_libpng_ver(nullptr)),
      "HDF5 " + Hdf5Version(),
      "netCDF " + Leading(nc_inq_libvers()),  // "4.9.0 of Jan  1 2023 ..."
  };
  std::string line;
  for (const std::string& library : libraries) line += (line.empty() ? "" : ", ") + library;
  return {std::string("tarnwick ") + TARNWICK_VERSION, line};
}

}  // namespace tarnwick
