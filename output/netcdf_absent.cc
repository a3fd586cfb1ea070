// A build without netCDF-C (the Windows build, until its libraries carry
// it): the record's names as elsewhere, and a record that cannot be started.
#include "core/exceptions.h"
#include "output/netcdf_record.h"

namespace tarnwick {

std::string NetcdfLine(const std::string& name) { return "Ausgabe NetCDF: " + name; }

std::string NetcdfFileName(const std::string& ZielPfad, CalendarDay, CalendarDay, int32_t) {
  return ZielPfad + "VorRegIdx.nc";
}

struct NetcdfRecord::Writer {};

NetcdfRecord::NetcdfRecord(FileSystem&, const std::string& name, const NetcdfSettings&, WorkerPool&) {
  throw EInOutError::WithText(io_code::kAccessDenied,
                              "NetCDF wird von diesem Programm nicht geschrieben - " + name);
}

NetcdfRecord::~NetcdfRecord() = default;
size_t NetcdfRecord::Events() const { return 0; }
void NetcdfRecord::Add(CalendarDay, const IndexGrid&, const HoursGrid*) {}
void NetcdfRecord::Commit() {}

}  // namespace tarnwick
