// A folder that exists but cannot be listed is no empty one: its names are
// asked for one by one, so that a run finds every hour that is there, in
// every layout, through the dialogue and the command line alike, or meets
// the failure of its files where a run without listings would.
#include "radar/hours/folder_listings.h"

#include <cerrno>
#include <memory>

#include "radar/hours/hour_names.h"
#include "tests/test_support.h"
#include "tools/odim_writer.h"

namespace tarnwick {
namespace {

enum class Layout { kTree, kGzipTree, kFlat, kMonthArchive, kDayArchive };

CalendarDay FirstDay() { return EncodeDate(2016, 6, 1); }
// The answers of the dialogue and the options of the command line for the
// index of 3 June 2016 over the two days before it, k = 0.5.
std::string Dialogue() { return "3\n2016\n6\n3\n2\n0.5\n" + kRw + "\n" + kOut + "\n"; }
const std::vector<std::string> kCommandLine = {"--method", "3", "--days", "2", "--k", "0.5",
                                               "--date", "2016-06-03", "--rw", "/rw", "--out", "/out"};

// The hours of 1 and 2 June 2016 in `layout`, each of its own value, all
// but hour 5 of the first day. Returns the paths of the files that hold
// them, the first first.
std::vector<std::string> AddHours(FakeFileSystem& fs, Layout layout) {
  fs.AddDirectory("/out");
  std::vector<std::string> files;
  const auto add = [&](const std::string& path, std::vector<uint8_t> bytes) {
    fs.AddFile(path, std::move(bytes));
    files.push_back(path);
  };
  TarWriter month;
  for (CalendarDay day = FirstDay(); day < FirstDay() + 2.0; day += 1.0) {
    TarWriter hours_of_day;
    for (int hour = 0; hour < 24; ++hour) {
      if (day == FirstDay() && hour == 5) continue;
      const uint16_t word = static_cast<uint16_t>(1 + (hour + 24 * (day - FirstDay() == 1.0)) % 11);
      const HourNames names = HourFileNames(day, hour);
      switch (layout) {
        case Layout::kTree: add(DayDirectory(kRw, day) + names[0], UniformHourlyFile(word)); break;
        case Layout::kGzipTree:
          add(DayDirectory(kRw, day) + names[3], GzipBytes(UniformHourlyFile(word)));
          break;
        case Layout::kFlat: add(kRw + names[1], UniformHourlyFile(word)); break;
        case Layout::kMonthArchive: month.Add(names[2], GzipBytes(UniformHourlyFile(word))); break;
        case Layout::kDayArchive:
          hours_of_day.Add(names[6], OdimHourBytes(std::vector<uint16_t>(1320000, word)));
          break;
      }
    }
    if (layout == Layout::kDayArchive) add(ArchivePaths(kRw, day)[3][0], GzipBytes(hours_of_day.Finish()));
  }
  if (layout == Layout::kMonthArchive) add(ArchivePaths(kRw, FirstDay())[0][0], GzipBytes(month.Finish()));
  return files;
}

// Every folder such a run lists: the root, the year's, the month's.
void FailEveryListing(FakeFileSystem& fs, int err) {
  for (const std::string& folder : {kRw, kRw + Inserted("2016/"), DayDirectory(kRw, FirstDay())}) {
    fs.FailListing(folder, err);
  }
}

struct LayoutCase {
  const char* name;
  Layout layout;
  bool in_archives;
};
const LayoutCase kLayouts[] = {
    {"tree", Layout::kTree, false},
    {".gz tree", Layout::kGzipTree, false},
    {"flat folder", Layout::kFlat, false},
    {"month archive", Layout::kMonthArchive, true},
    {"day archive", Layout::kDayArchive, true},
};

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Whatever the reason a listing fails, the run says and writes exactly what
// the run with listings does: every hour that is there read, the one that
// is not reported, the same result.
TEST(FolderListings, AFolderThatCannotBeListedIsNoEmptyOne) {
  const std::pair<const char*, int> errors[] = {
      {"EACCES", EACCES}, {"EMFILE", EMFILE}, {"ENFILE", ENFILE}, {"EIO", EIO}, {"ENOMEM", ENOMEM}};
  for (const LayoutCase& c : kLayouts) {
    FakeFileSystem fs;
    AddHours(fs, c.layout);
    const ProgramOutput dialogue = RunProgram(fs, {}, Dialogue());
    const ProgramOutput line = RunProgram(fs, kCommandLine);
    const std::map<std::string, std::string> results = fs.results;
    ASSERT_EQ(Count(dialogue.out, "Fehler in: "), 1u) << c.name << "\n" << dialogue.out;
    ASSERT_EQ(line.status, 0) << c.name << "\n" << line.err;
    ASSERT_EQ(results.size(), 2u) << c.name;
    for (const auto& [error_name, err] : errors) {
      FailEveryListing(fs, err);
      fs.results.clear();
      const ProgramOutput unlisted_dialogue = RunProgram(fs, {}, Dialogue());
      EXPECT_EQ(unlisted_dialogue.out, dialogue.out) << c.name << ", " << error_name;
      EXPECT_EQ(fs.results, results) << c.name << ", " << error_name;
      fs.results.clear();
      const ProgramOutput unlisted_line = RunProgram(fs, kCommandLine);
      EXPECT_EQ(unlisted_line.status, 0) << c.name << ", " << error_name;
      EXPECT_EQ(unlisted_line.out, line.out) << c.name << ", " << error_name;
      EXPECT_EQ(unlisted_line.err, line.err) << c.name << ", " << error_name;
      EXPECT_EQ(fs.results, results) << c.name << ", " << error_name;
    }
  }
}

// With the open-file limit reached, no folder can be listed and no file
// opened: the run ends at the first file that is there, after its own
// line, as a run that asks for each name does; nothing is reported missing
// and nothing written. An archive that cannot be opened ends the run at
// the first hour looked for in it, which it may hold.
TEST(FolderListings, TheOpenFileLimitEndsTheRunAtTheFirstFileThatIsThere) {
  const std::string error = "EInOutError: Zu viele geöffnete Dateien";
  for (const LayoutCase& c : kLayouts) {
    FakeFileSystem fs;
    const std::vector<std::string> files = AddHours(fs, c.layout);
    const std::string before = RunProgram(fs, {}, Dialogue()).out;
    // The dialogue up to the first hour's line.
    const std::string prompts = before.substr(0, before.rfind("\r\n", before.find("raa01-rw")) + 2);
    FailEveryListing(fs, EMFILE);
    for (const std::string& file : files) fs.FailWith(file, io_code::kTooManyOpenFiles);
    fs.results.clear();
    const std::string first_line = c.in_archives ? "" : files.front() + "\r\n";
    const ProgramOutput dialogue = RunProgram(fs, {}, Dialogue());
    EXPECT_EQ(dialogue.out, prompts + first_line + error + "\r\n") << c.name;
    const ProgramOutput line = RunProgram(fs, kCommandLine);
    EXPECT_EQ(line.status, 1) << c.name;
    EXPECT_EQ(line.out, c.in_archives ? "" : files.front() + kNl) << c.name;
    EXPECT_EQ(line.err, error + kNl) << c.name;
    EXPECT_TRUE(fs.results.empty()) << c.name;
  }
}

// A file or an archive that opens but fails while it is read ends the run
// with that failure, at the hour of the first such file: no hour is then
// reported missing that is there, and nothing is written.
TEST(FolderListings, AReadThatFailsEndsTheRunAtItsFile) {
  for (const LayoutCase& c : kLayouts) {
    for (const int err : {EIO, EACCES}) {
      FakeFileSystem fs;
      const std::vector<std::string> files = AddHours(fs, c.layout);
      for (const std::string& file : files) fs.FailReadsOf(file, err);
      const std::string error = "EInOutError: " + std::string(ErrorFromErrno(err, files.front()).what());
      const ProgramOutput dialogue = RunProgram(fs, {}, Dialogue());
      EXPECT_EQ(Count(dialogue.out, "Fehler in: "), 0u) << c.name << "\n" << dialogue.out;
      EXPECT_TRUE(dialogue.out.ends_with(error + "\r\n")) << c.name << "\n" << dialogue.out;
      const ProgramOutput line = RunProgram(fs, kCommandLine);
      EXPECT_EQ(line.status, 1) << c.name;
      EXPECT_EQ(Count(line.out, "Fehler in: "), 0u) << c.name << "\n" << line.out;
      EXPECT_EQ(line.err, error + kNl) << c.name;
      EXPECT_TRUE(fs.results.empty()) << c.name;
    }
  }
}

// The names of a folder that cannot be listed are asked for each time, and
// show what stands there: a folder counts as no file, a pipe as no regular
// one.
TEST(FolderListings, NamesOfAnUnlistedFolderAreAskedForOneByOne) {
  FakeFileSystem fs;
  fs.AddFile(kRw + "file", {1});
  fs.AddDirectory(kRw + "folder");
  fs.AddSpecial(kRw + "pipe");
  fs.FailListing(kRw, EACCES);
  FolderListings listings(fs);
  EXPECT_EQ(listings.Find(kRw, "file"), EntryKind::kFile);
  EXPECT_EQ(listings.Find(kRw + "folder"), EntryKind::kDirectory);
  EXPECT_EQ(listings.Find(kRw, "pipe"), EntryKind::kOther);
  EXPECT_EQ(listings.Find(kRw, "absent"), std::nullopt);
  fs.AddFile(kRw + "absent", {2});  // there now
  EXPECT_EQ(listings.Find(kRw, "absent"), EntryKind::kFile);
  EXPECT_EQ(fs.Listed().size(), 1u);  // the listing is tried once
}

}  // namespace
}  // namespace tarnwick
