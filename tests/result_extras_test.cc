// What the command line writes beside each result on request: the grid of
// valid hours, the quick-look picture, the catchment table, and results
// masked where too few hours stood behind a cell.
#include <algorithm>

#include "core/platform.h"
#include "output/catchment_table.h"
#include "output/quick_look.h"
#include "radar/hours/hour_names.h"
#include "tests/test_support.h"

namespace tarnwick {
namespace {

// Three cells side by side in the north-west: A flagged in one hour, B with
// bit 12 set in one, C with a value of 0 in one.
constexpr int kX = 100, kY = 800;
const size_t kA = CellIndex(kNationalShape, kX, kY), kB = kA + 1, kC = kA + 2;

// The value of the cell [x, y] among the values of an ESRI ASCII grid.
std::string ValueAt(const std::string& asc, int x, int y) {
  size_t at = 0;
  for (int line = 0; line < 6; ++line) at = asc.find('\n', at) + 1;
  std::vector<std::string> values;
  for (size_t end; (end = asc.find(' ', at)) != std::string::npos; at = end + 1) {
    values.push_back(asc.substr(at, end - at));
  }
  return values.at(static_cast<size_t>(kGridSize - y) * kGridSize + static_cast<size_t>(x - 1));
}

std::string Header(const std::string& asc) {
  size_t at = 0;
  for (int line = 0; line < 6; ++line) at = asc.find('\n', at) + 1;
  return asc.substr(0, at);
}

class ResultExtrasTest : public ::testing::Test {
 protected:
  // Method 3 over 2 days with k = 1: each event's index is the plain sum of
  // its two days, 50 (0.1 mm) in most cells for 3 May, of 4 valid hours.
  ResultExtrasTest() { AddHours(fs); }
  static void AddHours(FakeFileSystem& fs) {
    fs.AddDirectory("/out");
    const CalendarDay may1 = EncodeDate(2016, 5, 1), may2 = may1 + 1.0;
    fs.AddFile(HourFilePath(kRw, may1, 0, "50"), UniformHourlyFile(10, {{kA, 0x2000 | 10}}));
    fs.AddFile(HourFilePath(kRw, may1, 1, "50"), UniformHourlyFile(10, {{kB, 0x1000 | 5}}));
    fs.AddFile(HourFilePath(kRw, may1, 2, "50"), UniformHourlyFile(10, {{kC, 0}}));
    fs.AddFile(HourFilePath(kRw, may2, 5, "50"), UniformHourlyFile(20));
  }
  ProgramOutput Run(const std::string& until, std::vector<std::string> extra) { return Run(fs, until, extra); }
  static ProgramOutput Run(FakeFileSystem& on, const std::string& until, std::vector<std::string> extra) {
    std::vector<std::string> args = {"--method", "3", "--days", "2", "--k", "1", "--date", "2016-05-03",
                                     "--until", until, "--rw", "/rw", "--out", "/out", "--quiet"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunProgram(on, args);
  }
  std::vector<std::string> Written() const {
    std::vector<std::string> names;
    for (const auto& [name, text] : fs.results) names.push_back(name);
    return names;
  }
  std::vector<uint8_t> Bytes(const std::string& name) const {
    const std::string& text = fs.results.at(name);
    return {text.begin(), text.end()};
  }
  FakeFileSystem fs;
};

TEST_F(ResultExtrasTest, ValidHoursPicturesAndTheLeastHours) {
  const std::string asc = kOut + "VorRegIdx_160503_2.asc", prj = kOut + "VorRegIdx_160503_2.prj";
  ASSERT_EQ(Run("2016-05-03", {}).status, 0);
  EXPECT_EQ(Written(), (std::vector<std::string>{asc, prj}));  // nothing but the result
  const std::string plain = fs.results.at(asc);
  EXPECT_EQ(ValueAt(plain, kX, kY), "40");

  fs.results.clear();
  const ProgramOutput r = Run("2016-05-03", {"--valid-hours", "--min-hours", "4", "--png"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string hours = kOut + "VorRegIdx_160503_2_hours.asc";
  const std::string hours_prj = kOut + "VorRegIdx_160503_2_hours.prj";
  const std::string png = kOut + "VorRegIdx_160503_2.png";
  EXPECT_EQ(Written(), (std::vector<std::string>{asc, png, prj, hours, hours_prj}));
  EXPECT_EQ(r.out, "Ausgabe Vorregenindex: " + asc + kNl);
  // The hours on the result's grid: flagged hours and missing files left out.
  const std::string& counts = fs.results.at(hours);
  EXPECT_EQ(Header(counts), Header(plain));
  EXPECT_EQ(fs.results.at(hours_prj), fs.results.at(prj));
  EXPECT_EQ(ValueAt(counts, kX, kY), "3");
  EXPECT_EQ(ValueAt(counts, kX + 1, kY), "4");
  EXPECT_EQ(ValueAt(counts, kX + 2, kY), "4");
  EXPECT_EQ(ValueAt(counts, 900, 1), "4");
  // The result masks the cell of 3 hours and keeps every other byte.
  const std::string& result = fs.results.at(asc);
  ASSERT_EQ(ValueAt(result, kX, kY), "-1");
  size_t differ = 0;
  while (differ < plain.size() && plain[differ] == result[differ]) ++differ;
  EXPECT_EQ(result.substr(0, differ) + "40" + result.substr(differ + 2), plain);
  // The picture: the north-western cell top left, the masked cell grey, its
  // neighbours (4.5 and 4 mm) in the class from 2 to 5 mm.
  const Picture picture = DecodePng(Bytes(png));
  ASSERT_GE(picture.width, kGridSize);
  EXPECT_EQ(picture.At(kX - 1, kGridSize - kY), kQuickLookNoValueColour);
  EXPECT_EQ(picture.At(kX, kGridSize - kY), kQuickLookClassColours[2]);
  EXPECT_EQ(picture.At(kX + 1, kGridSize - kY), kQuickLookClassColours[2]);
  EXPECT_EQ(picture.At(0, 0), kQuickLookClassColours[3]);  // 5 mm: from 5 to 10 mm
  // At least 0 hours changes nothing.
  fs.results.clear();
  ASSERT_EQ(Run("2016-05-03", {"--min-hours", "0"}).status, 0);
  EXPECT_EQ(fs.results.at(asc), plain);
}

// The catchments: whole IDs on the result grid, north row first, 0 and
// NODATA for none. -2 is the southern row, 3 the masked cell A alone, 7 the
// cells B, C and two more.
std::vector<uint8_t> CatchmentFile(const std::string& header_lines) {
  std::vector<int64_t> ids(kCellCount, 0);
  for (size_t n = 0; n < kGridSize; ++n) ids[n] = -2;
  ids[kA] = 3;
  for (size_t n = kB; n < kB + 4; ++n) ids[n] = 7;
  ids[kB + 4] = -9999;
  std::string text = header_lines;
  for (int y = kGridSize; y >= 1; --y) {
    for (int x = 1; x <= kGridSize; ++x) text += std::to_string(ids[CellIndex(kNationalShape, x, y)]) + " ";
    text += "\n";
  }
  return {text.begin(), text.end()};
}

const char kCatchmentHeader[] =
    "ncols 900\nnrows 900\nxllcorner -523.4622\nyllcorner -4658.645\ncellsize 1\nNODATA_value -9999\n";

// One row per event and catchment, by date and ID; the figures over the
// valid cells in mm. A series that fails keeps the rows of the events
// written before it.
TEST_F(ResultExtrasTest, TheCatchmentTableOfASeries) {
  fs.AddFile("/c.asc", CatchmentFile(kCatchmentHeader));
  const std::string table = kOut + "VorRegIdx_160503-160504_2.csv";
  const std::string rows =
      "date,catchment,cells,valid_cells,mean_mm,min_mm,max_mm\n"
      "2016-05-03,-2,900,900,5.00,5.00,5.00\n"
      "2016-05-03,3,1,0,,,\n"
      "2016-05-03,7,4,4,4.63,4.00,5.00\n"  // 4.5, 4, 5 and 5 mm
      "2016-05-04,-2,900,0,,,\n"            // 1 hour for each cell
      "2016-05-04,3,1,0,,,\n"
      "2016-05-04,7,4,0,,,\n";
  const ProgramOutput r = Run("2016-05-04", {"--catchments", "/c.asc", "--min-hours", "4"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(fs.results.at(table), rows);
  EXPECT_EQ(Lines(r.out, kNl).back(), "Ausgabe Einzugsgebiete: " + table);
  // 5 May has no file in its window: the run ends there.
  fs.results.clear();
  const ProgramOutput failed = Run("2016-05-06", {"--catchments=/c.asc", "--min-hours=4"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(fs.results.at(kOut + "VorRegIdx_160503-160506_2.csv"), rows);
  EXPECT_EQ(fs.results.count(kOut + "VorRegIdx_160505_2.asc"), 0u);
}

// A catchment grid that does not fit the result grid, or a least number of
// hours beyond the window, is a wrong command line: nothing read or written.
TEST_F(ResultExtrasTest, WrongCatchmentsOrLeastHoursTouchNothing) {
  std::string header = kCatchmentHeader;
  fs.AddFile("/wide.asc", CatchmentFile("ncols 901\n" + header.substr(header.find('\n') + 1)));
  header.replace(header.find("xllcorner"), 9, "XLLCENTER");
  fs.AddFile("/centre.asc", CatchmentFile(header));
  const struct {
    std::vector<std::string> options;
    std::string message;
  } cases[] = {
      {{"--catchments", "/nowhere.asc"}, "/nowhere.asc"},
      {{"--catchments", "/wide.asc"}, "ncols 901"},
      {{"--catchments", "/centre.asc"}, "XLLCENTER -523.4622"},
      {{"--min-hours", "49"}, "--min-hours: \"49\" (eine ganze Zahl von 0 bis 48)"},
      {{"--min-hours", "-1"}, "--min-hours: \"-1\""},
      {{"--min-hours", "4.5"}, "--min-hours: \"4.5\""},
  };
  for (const auto& c : cases) {
    const ProgramOutput r = Run("2016-05-03", c.options);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  for (const std::string& opened : fs.Opened()) EXPECT_EQ(opened.find(kRw), std::string::npos) << opened;
  EXPECT_TRUE(fs.results.empty());
}

// A write, a flush or a rename of a file of the second event that fails, or
// of the catchment table, ends the run with its error. Every name keeps its
// older content or takes its new one, never a part; the files of the event
// renamed before the failure are new, the result grid (renamed last) stays
// old, and no temporary file is left.
TEST_F(ResultExtrasTest, AFailedWriteFlushOrRenameSplitsNoFile) {
  const std::vector<std::string> options = {"--catchments", "/c.asc", "--valid-hours", "--png"};
  const auto with_catchments = [](FakeFileSystem& on) {
    AddHours(on);
    on.AddFile("/c.asc", CatchmentFile(kCatchmentHeader));
  };
  FakeFileSystem clean;
  with_catchments(clean);
  ASSERT_EQ(Run(clean, "2016-05-04", options).status, 0);
  const std::string first = kOut + "VorRegIdx_160503_2", second = kOut + "VorRegIdx_160504_2";
  const std::string table = kOut + "VorRegIdx_160503-160504_2.csv";
  // The second event's files in the order of their renames.
  const std::vector<std::string> renamed = {second + ".prj", second + "_hours.asc", second + "_hours.prj",
                                            second + ".png", second + ".asc"};
  using Step = FakeFileSystem::Step;
  std::vector<std::string> failing = renamed;
  failing.push_back(table);
  for (const std::string& name : failing) {
    for (const auto& [step, code] : {std::pair{Step::kWrite, 112}, {Step::kFlush, 5}, {Step::kRename, 32}}) {
      const std::string what = name + " step " + std::to_string(static_cast<int>(step));
      FakeFileSystem on;
      with_catchments(on);
      for (const std::string& older : failing) on.results[older] = "old";
      on.FailStep(name, step, code);
      const ProgramOutput r = Run(on, "2016-05-04", options);
      EXPECT_EQ(r.status, 1) << what;
      EXPECT_EQ(Lines(r.err, kNl).back(), "EInOutError: " + std::string(EInOutError(code, name).what())) << what;
      EXPECT_EQ(on.Unfinished(), 0u) << what;
      for (const char* suffix : {".asc", ".prj", "_hours.asc", "_hours.prj", ".png"}) {
        EXPECT_EQ(on.results.at(first + suffix), clean.results.at(first + suffix)) << what;
      }
      // A file is new when its rename came before the failing one.
      const auto failed_at = std::find(renamed.begin(), renamed.end(), name);
      for (auto it = renamed.begin(); it != renamed.end(); ++it) {
        const bool is_new = step == Step::kRename && it < failed_at;
        EXPECT_EQ(on.results.at(*it), is_new || failed_at == renamed.end() ? clean.results.at(*it) : "old")
            << what << ": " << *it;
      }
      // Announced only when complete.
      EXPECT_EQ(r.out.find(second + ".asc") != std::string::npos, name == table) << what;
      if (name == table) {
        EXPECT_EQ(on.results.at(table), "old") << what;
      } else {
        // The table holds the event written before the failure.
        EXPECT_EQ(on.results.at(table).find("2016-05-04"), std::string::npos) << what;
        EXPECT_NE(on.results.at(table).find("2016-05-03"), std::string::npos) << what;
      }
    }
  }
}

}  // namespace
}  // namespace tarnwick
