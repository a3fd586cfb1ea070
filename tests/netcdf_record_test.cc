// The NetCDF record of a run (--netcdf, --no-asc): read back by the readers
// its users take (xarray, netCDF4, pyproj, GDAL, ncdump, through
// tests/netcdf_check.py) and compared with the ESRI ASCII grids of the same
// events; a run that stops midway; the options' rules.
#include <cstdlib>
#include <filesystem>

#include "radar/hours/hour_names.h"
#include "tools/odim_writer.h"
#include "tests/test_support.h"

namespace tarnwick {
namespace {

// One cell whose hours are flagged on the first day, so that --min-hours
// masks it on the events that take that day.
constexpr size_t kFlagged = CellIndex(kNationalShape, 100, 800);

class NetcdfRecordTest : public ::testing::Test {
 protected:
  // Method 3 over 2 days with k = 0.5, four days of hours of varying
  // amounts; the hours of 4 May are damaged where a test asks for it.
  NetcdfRecordTest() {
    fs.AddDirectory("/out");
    const CalendarDay may1 = EncodeDate(2016, 5, 1);
    for (int day = 0; day < 4; ++day) {
      for (int hour = 0; hour < 3; ++hour) {
        std::map<size_t, uint16_t> cells = {{kFlagged + 7, static_cast<uint16_t>(hour * 100 + 3)}};
        if (day == 0) cells[kFlagged] = 0x2000;
        fs.AddFile(HourFilePath(kRw, may1 + day, hour, "50"),
                   UniformHourlyFile(static_cast<uint16_t>(day * 7 + hour + 1), cells));
      }
    }
  }
  ProgramOutput Run(const std::string& until, const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"--method", "3", "--days", "2", "--k", "0.5", "--date",
                                     "2016-05-03", "--until", until, "--rw", "/rw", "--out", "/out",
                                     "--quiet", "--netcdf"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunProgram(fs, args);
  }
  // Writes the results into `dir` and runs the checker on the record `name`
  // and the grids of `events` (yymmdd), also their hours grids with `hours`.
  // Returns its verdict, "ok" when the record holds what the grids hold.
  std::string Check(const TempDir& dir, const std::string& name, GridKind grid,
                    const std::vector<std::string>& events, bool hours,
                    const std::map<std::string, std::string>& grids) {
    for (const auto& [path, text] : fs.results) {
      WriteWholeFile(dir.path() + path.substr(kOut.size()), {text.begin(), text.end()});
    }
    for (const auto& [path, text] : grids) {
      WriteWholeFile(dir.path() + path.substr(kOut.size()), {text.begin(), text.end()});
    }
    const GridShape shape = ShapeOf(grid);
    std::string command = "/usr/bin/python3 '" + std::string(TARNWICK_SOURCE_DIR) +
                          "/tests/netcdf_check.py' '" + dir.path() + name + "' " +
                          std::to_string(shape.rows) + "x" + std::to_string(shape.cols) + " ";
    std::string asc, hours_asc;
    for (const std::string& event : events) {
      command += (&event == &events[0] ? "" : ",") + ("20" + event.substr(0, 2) + "-" +
                                                       event.substr(2, 2) + "-" + event.substr(4, 2));
      asc += " '" + dir.path() + "VorRegIdx_" + event + "_2.asc'";
      hours_asc += " '" + dir.path() + "VorRegIdx_" + event + "_2_hours.asc'";
    }
    command += asc + (hours ? " --hours" + hours_asc : "") + " 2>&1";
    int status = -1;
    const std::string verdict = RunCommand(command, "", &status);
    if (status == 77) return "skip: " + verdict;
    return verdict.substr(0, verdict.find_last_not_of('\n') + 1);
  }
  FakeFileSystem fs;
};

// On each grid, the record holds what the ESRI ASCII grids hold: the whole
// numbers, millimetres for xarray, the masked cells as fill values, the
// valid hours, the dates; its mapping is the .prj's plane, its latitudes
// and longitudes PROJ's, and GDAL places it as it places the grids. With
// --no-asc the same record is all that is written besides the pictures.
TEST_F(NetcdfRecordTest, ReadsBackAsTheGridsOnEveryGrid) {
  if (!HaveShell()) GTEST_SKIP() << "the readers run through a POSIX shell";
  for (const GridKind grid : {GridKind::kGrid900x900, GridKind::kGrid1100x900, GridKind::kGrid1200x1100}) {
    const GridShape shape = ShapeOf(grid);
    const std::string size = std::to_string(shape.rows) + "x" + std::to_string(shape.cols);
    const std::string record = kOut + "VorRegIdx_160503-160504_2.nc";
    fs.results.clear();
    const ProgramOutput with_grids =
        Run("2016-05-04", {"--grid", size, "--valid-hours", "--min-hours", "5"});
    ASSERT_EQ(with_grids.status, 0) << with_grids.err;
    EXPECT_EQ(Lines(with_grids.out, kNl).back(), "Ausgabe NetCDF: " + record) << size;
    TempDir dir;
    const std::string verdict =
        Check(dir, "VorRegIdx_160503-160504_2.nc", grid, {"160503", "160504"}, true, {});
    if (verdict.rfind("skip: ", 0) == 0) GTEST_SKIP() << verdict;
    EXPECT_EQ(verdict, "ok") << size;

    const std::map<std::string, std::string> grids = fs.results;
    fs.results.clear();
    const ProgramOutput alone =
        Run("2016-05-04", {"--grid", size, "--valid-hours", "--min-hours", "5", "--no-asc", "--png"});
    ASSERT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(alone.out, "Ausgabe NetCDF: " + record + kNl);
    std::vector<std::string> written;
    for (const auto& [path, text] : fs.results) written.push_back(path);
    EXPECT_EQ(written, (std::vector<std::string>{kOut + "VorRegIdx_160503-160504_2.nc",
                                                 kOut + "VorRegIdx_160503_2.png",
                                                 kOut + "VorRegIdx_160504_2.png"}));
    // The events' grids of the first run stand beside the record of the second.
    TempDir alone_dir;
    EXPECT_EQ(Check(alone_dir, "VorRegIdx_160503-160504_2.nc", grid, {"160503", "160504"}, true, grids),
              "ok")
        << size << " --no-asc";
  }
}

// HDF5 hours are read by the same libhdf5 that writes the record's chunks,
// side by side in one process: the record still holds the grids' values.
TEST_F(NetcdfRecordTest, HoursFromHdf5FilesBesideTheRecord) {
  if (!HaveShell()) GTEST_SKIP() << "the readers run through a POSIX shell";
  FakeFileSystem hdf5;
  hdf5.AddDirectory("/out");
  const CalendarDay may1 = EncodeDate(2016, 5, 1);
  for (int day = 0; day < 3; ++day) {
    for (int hour = 0; hour < 24; hour += 5) {
      std::vector<uint16_t> values(ShapeOf(GridKind::kGrid1200x1100).Cells(),
                                   static_cast<uint16_t>(day + hour));
      values[12345] = 65535;  // no value
      hdf5.AddFile(DayDirectory(kRw, may1 + day) + HourFileNames(may1 + day, hour)[6], OdimHourBytes(values));
    }
  }
  const ProgramOutput r =
      RunProgram(hdf5, {"--method", "3", "--days", "2", "--k", "0.5", "--date", "2016-05-03", "--until",
                        "2016-05-04", "--rw", "/rw", "--out", "/out", "--quiet", "--grid", "1200x1100",
                        "--netcdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  fs.results = hdf5.results;
  TempDir dir;
  const std::string verdict =
      Check(dir, "VorRegIdx_160503-160504_2.nc", GridKind::kGrid1200x1100, {"160503", "160504"}, false, {});
  if (verdict.rfind("skip: ", 0) == 0) GTEST_SKIP() << verdict;
  EXPECT_EQ(verdict, "ok");
}

// A series that stops at a damaged hour holds the events finished before
// it, and says so; one that stops before its first event leaves no record
// and an older record of the name stays as it was.
TEST_F(NetcdfRecordTest, AStopMidwayKeepsExactlyTheFinishedEvents) {
  if (!HaveShell()) GTEST_SKIP() << "the readers run through a POSIX shell";
  fs.AddFile(HourFilePath(kRw, EncodeDate(2016, 5, 4), 1, "50"), {'R', 'W', 3, 1});
  const std::string record = kOut + "VorRegIdx_160503-160507_2.nc";
  const ProgramOutput stopped = Run("2016-05-07", {});
  EXPECT_EQ(stopped.status, 1);
  EXPECT_EQ(Lines(stopped.err, kNl).back().rfind("EInOutError: ", 0), 0u) << stopped.err;
  EXPECT_NE(stopped.out.find("Ausgabe NetCDF: " + record + kNl), std::string::npos) << stopped.out;
  EXPECT_EQ(fs.results.count(kOut + "VorRegIdx_160505_2.asc"), 0u);
  TempDir dir;
  const std::string verdict =
      Check(dir, "VorRegIdx_160503-160507_2.nc", GridKind::kGrid900x900, {"160503", "160504"}, false, {});
  if (verdict.rfind("skip: ", 0) == 0) GTEST_SKIP() << verdict;
  EXPECT_EQ(verdict, "ok");

  // The first event's window holds the damaged hour: nothing is finished.
  fs.results = {{kOut + "VorRegIdx_160505-160507_2.nc", "older"}};
  std::vector<std::string> args = {"--method", "3", "--days", "2", "--k", "0.5", "--date", "2016-05-05",
                                   "--until", "2016-05-07", "--rw", "/rw", "--out", "/out", "--netcdf",
                                   "--no-asc"};
  const ProgramOutput none = RunProgram(fs, args);
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out.find("Ausgabe NetCDF"), std::string::npos) << none.out;
  const std::map<std::string, std::string> older = {{kOut + "VorRegIdx_160505-160507_2.nc", "older"}};
  EXPECT_EQ(fs.results, older);
}

// --no-asc without --netcdf would write no result at all: a wrong command
// line, named in the message, before anything is read or written.
TEST_F(NetcdfRecordTest, NoAscNeedsNetcdf) {
  const ProgramOutput r = RunProgram(fs, {"--method", "1", "--date", "2016-05-03", "--rw", "/rw",
                                          "--out", "/out", "--no-asc"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(Lines(r.err, kNl).at(0).find("--no-asc verlangt --netcdf"), std::string::npos) << r.err;
  EXPECT_TRUE(fs.results.empty());
  EXPECT_TRUE(fs.Opened().empty());
}

// Without --no-asc the grids are written as before, byte for byte, whether
// or not a record is written beside them; a missing hour is counted against
// the grid, and with --no-asc against the event in the record.
TEST_F(NetcdfRecordTest, GridsStayAsTheyWereBesideARecord) {
  std::vector<std::string> args = {"--method", "3", "--days", "2", "--k", "0.5", "--date", "2016-05-03",
                                   "--rw", "/rw", "--out", "/out", "--valid-hours", "--png"};
  ASSERT_EQ(RunProgram(fs, args).status, 0);
  std::map<std::string, std::string> before = fs.results;
  fs.results.clear();
  args.push_back("--netcdf");
  const ProgramOutput with_record = RunProgram(fs, args);
  ASSERT_EQ(with_record.status, 0);
  const std::string record = kOut + "VorRegIdx_160503_2.nc";
  ASSERT_EQ(fs.results.count(record), 1u);
  fs.results.erase(record);
  EXPECT_EQ(fs.results, before);
  EXPECT_NE(with_record.err.find("Fehlende Stunden: 42 von 48 - " + kOut + "VorRegIdx_160503_2.asc"),
            std::string::npos)
      << with_record.err;
  args.push_back("--no-asc");
  const ProgramOutput alone = RunProgram(fs, args);
  EXPECT_NE(alone.err.find("Fehlende Stunden: 42 von 48 - " + record + " (2016-05-03)"), std::string::npos)
      << alone.err;
}

// A value that the ESRI ASCII grid holds but the record's 32-bit integers
// cannot (k = 2 over 30 days: 2^30 times a day's sum) ends the run rather
// than wrap; no record is left.
TEST_F(NetcdfRecordTest, AValueBeyondThirtyTwoBitsEndsTheRun) {
  std::vector<std::string> args = {"--method", "3", "--days", "30", "--k", "2", "--date", "2016-05-31",
                                   "--rw", "/rw", "--out", "/out"};
  ASSERT_EQ(RunProgram(fs, args).status, 0);
  EXPECT_EQ(fs.results.count(kOut + "VorRegIdx_160531_30.asc"), 1u);
  fs.results.clear();
  args.push_back("--netcdf");
  const ProgramOutput r = RunProgram(fs, args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Lines(r.err, kNl).back(), "EOverflow: Gleitkommaüberlauf");
  EXPECT_TRUE(fs.results.empty());
}

}  // namespace
}  // namespace tarnwick
