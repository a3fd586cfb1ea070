// Archives and files that no weather service ships, made to break a run:
// huge members, a huge stream, many members, compression inside
// compression, a bomb. The real program, under GNU time: it must end as it
// should, and never hold more than 128 MiB.
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "radar/hours/hour_names.h"
#include "tests/test_support.h"

namespace tarnwick {
namespace {

constexpr long kMostKiB = 128 * 1024;

// A gzip file written as a stream, for contents too large to hold.
class GzipStreamFile {
 public:
  explicit GzipStreamFile(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {
    deflateInit2(&z_, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  }
  ~GzipStreamFile() {
    Put(nullptr, 0, Z_FINISH);
    deflateEnd(&z_);
    std::fclose(file_);
  }
  void Write(const std::vector<uint8_t>& bytes) { Put(bytes.data(), bytes.size(), Z_NO_FLUSH); }
  void Zeros(uint64_t count) {
    const std::vector<uint8_t> zeros(1 << 20, 0);
    for (; count >= zeros.size(); count -= zeros.size()) Write(zeros);
    Put(zeros.data(), static_cast<size_t>(count), Z_NO_FLUSH);
  }

 private:
  void Put(const uint8_t* data, size_t size, int flush) {
    z_.next_in = const_cast<Bytef*>(data);
    z_.avail_in = static_cast<uInt>(size);
    uint8_t out[1 << 16];
    do {
      z_.next_out = out;
      z_.avail_out = sizeof out;
      deflate(&z_, flush);
      std::fwrite(out, 1, sizeof out - z_.avail_out, file_);
    } while (z_.avail_out == 0);
  }
  std::FILE* file_;
  z_stream z_{};
};

// An hourly file of 810,000 cells of 1 mm after a short header.
std::vector<uint8_t> Hour() { return UniformHourlyFile(10); }

CalendarDay May30() { return EncodeDate(2016, 5, 30); }
std::string MayArchive(const TempDir& root) { return root.path() + "2016/RW201605.tar.gz"; }

struct Outcome {
  int status = -1;
  long peak_kib = 0;
  std::string last_error;
};

// Runs the program on the hours below `root` for the event of `options`.
// With `cpus` (a list for taskset), on those CPUs only.
Outcome RunOn(const TempDir& root, const TempDir& out,
              const std::string& options = "--method 3 --days 1 --k 1 --date 2016-05-31",
              const std::string& cpus = "") {
  const std::string err = out.path() + "stderr";
  RunCommand("/usr/bin/time -o '" + out.path() + "time' -f '%M' " + (cpus.empty() ? "" : "taskset -c " + cpus + " ") +
                 TARNWICK_BINARY " " + options +
             " --quiet --rw '" + root.path() +
             "' --out '" + out.path() + "' 2> '" + err + "' > /dev/null; echo $? > '" + out.path() + "status'",
             "");
  Outcome outcome;
  outcome.status = std::atoi(ReadWholeFile(out.path() + "status").c_str());
  // The last line of GNU time's report, after what the system may say of a signal.
  const std::vector<std::string> time = Lines(ReadWholeFile(out.path() + "time"), "\n");
  outcome.peak_kib = time.empty() ? -1 : std::atol(time.back().c_str());
  const std::vector<std::string> lines = Lines(ReadWholeFile(err), "\n");
  if (!lines.empty()) outcome.last_error = lines.back();
  return outcome;
}

TEST(HostileArchives, EndAsTheyShouldWithinBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer holds freed memory back, so peaks say nothing here";
#endif
  if (std::system("test -x /usr/bin/time") != 0) GTEST_SKIP() << "GNU time is not installed";
  const std::string member1 = HourFileNames(May30(), 1)[2];  // .gz at minute 50
  const struct {
    const char* what;
    std::function<void(const TempDir&)> make;
    int status;
    std::string error;  // the last line, after "<root>"
  } cases[] = {
      {"24 members unpacking to just under 8 MiB",
       [](const TempDir& root) {
         std::vector<uint8_t> big = Hour();
         big.resize((8 << 20) - 1, 0);
         const std::vector<uint8_t> packed = GzipBytes(big);
         TarWriter tar;
         for (int hour = 0; hour < 24; ++hour) tar.Add(HourFileNames(May30(), hour)[2], packed);
         WriteWholeFile(MayArchive(root), GzipBytes(tar.Finish()));
       },
       0, ""},
      {"24 plain members of just under 8 MiB",
       [](const TempDir& root) {
         std::vector<uint8_t> big = Hour();
         big.resize((8 << 20) - 1, 0);
         TarWriter tar;
         for (int hour = 0; hour < 24; ++hour) tar.Add(HourFileNames(May30(), hour)[0], big);
         WriteWholeFile(MayArchive(root), GzipBytes(tar.Finish()));
       },
       0, ""},
      {"a stream of 256 MiB",
       [](const TempDir& root) {
         WriteWholeFile(MayArchive(root), {});
         GzipStreamFile gz(MayArchive(root));
         const uint64_t huge = uint64_t{1} << 28;
         gz.Write(TarWriter::HeaderBlock("junk", huge));
         gz.Zeros(huge);
         TarWriter tar;
         tar.Add(HourFileNames(May30(), 0)[0], Hour());
         gz.Write(tar.Finish());
       },
       0, ""},
      {"10,000 members",
       [](const TempDir& root) {
         TarWriter tar;
         for (int i = 0; i < 10000; ++i) tar.Add("member-" + std::to_string(i), {1, 2, 3});
         tar.Add(HourFileNames(May30(), 0)[0], Hour());
         WriteWholeFile(MayArchive(root), GzipBytes(tar.Finish()));
       },
       0, ""},
      {"compression inside compression",
       [&](const TempDir& root) {
         TarWriter tar;
         tar.Add(member1, GzipBytes(GzipBytes(Hour())));
         WriteWholeFile(MayArchive(root), GzipBytes(tar.Finish()));
       },
       1, "EInOutError: Beschädigte komprimierte Datei - " + std::string("2016/RW201605.tar.gz/") + member1},
      {"a bomb of 256 MiB",
       [](const TempDir& root) {
         const std::string path = HourFilePath(root.path(), May30(), 0, "50") + ".gz";
         WriteWholeFile(path, {});
         GzipStreamFile gz(path);
         gz.Zeros(uint64_t{1} << 28);
       },
       1, "EInOutError: Beschädigte komprimierte Datei - " + std::string("2016/05/") +
              HourFileNames(May30(), 0)[2]},
  };
  for (const auto& c : cases) {
    TempDir root, out;
    c.make(root);
    const Outcome outcome = RunOn(root, out);
    EXPECT_EQ(outcome.status, c.status) << c.what << ": " << outcome.last_error;
    if (!c.error.empty()) {
      const std::string expected = c.error.substr(0, c.error.find(" - ") + 3) + root.path() +
                                   c.error.substr(c.error.find(" - ") + 3);
      EXPECT_EQ(outcome.last_error, expected) << c.what;
    }
    EXPECT_LT(outcome.peak_kib, kMostKiB) << c.what;
  }
}

// The 24 hours of one day as rwgen makes them with `options`, as .gz files
// (gzip's default level, as the weather service's); empty if it fails.
std::vector<std::vector<uint8_t>> GeneratedHours(const std::string& options) {
  TempDir tree;
  const CalendarDay day = EncodeDate(2016, 5, 18);
  if (std::system((std::string(RWGEN_BINARY) + " --root '" + tree.path() +
                   "' --from 2016-05-18 --days 1 --compress gz " + options).c_str()) != 0) {
    return {};
  }
  std::vector<std::vector<uint8_t>> hours;
  for (int hour = 0; hour < 24; ++hour) {
    const std::string text = ReadWholeFile(DayDirectory(tree.path(), day) + HourFileNames(day, hour)[2]);
    hours.emplace_back(text.begin(), text.end());
  }
  return hours;
}

// A day of steady rain over the whole composite, each cell with a grain of
// its own that no compressor predicts: hours of about 400 KB, the wettest
// the weather service ships.
std::vector<std::vector<uint8_t>> DenseHours() { return GeneratedHours("--rain dense"); }

// The real day of 18 October 2022 (the weather service's ASCII grids of the
// shared sample data): hours of 60 to 200 KB; none without the sample data.
std::vector<std::vector<uint8_t>> RealDayHours() {
  if (!std::filesystem::exists(SampleDataDir() + "RW-20221018.tar.gz")) return {};
  TempDir ascii;
  if (std::system(("tar xzf '" + SampleDataDir() + "RW-20221018.tar.gz' -C '" + ascii.path() + "'").c_str()) != 0) {
    return {};
  }
  return GeneratedHours("--real-day '" + ascii.path() + "'");
}

// Month archives of `hours` (the same 24 for every day) from `first` to
// `last`, members in time order, as .tar.gz below `root`. Their deflate
// stream is stored, not compressed: that is written at once, and the
// weather service's deflate gains only 0.2 to 3 % on members compressed
// already, which changes nothing of what a run holds.
void WriteMonthArchives(const TempDir& root, const std::vector<std::vector<uint8_t>>& hours,
                        CalendarDay first, CalendarDay last) {
  for (CalendarDay month = first; month <= last;) {
    const DateParts date = DecodeDate(month);
    TarWriter tar;
    CalendarDay day = month;
    for (; day <= last && DecodeDate(day).month == date.month; day += 1.0) {
      for (int hour = 0; hour < 24; ++hour) tar.Add(HourFileNames(day, hour)[2], hours[hour]);
    }
    WriteWholeFile(root.path() + "2016/RW2016" + (date.month < 10 ? "0" : "") + std::to_string(date.month) +
                       ".tar.gz",
                   GzipBytes(tar.Finish(), 0));
    month = day;
  }
}

// A method-1 event whose 30 days lie in two month archives as the weather
// service ships them, of the wettest hours and of a real day: within 64 MiB
// on any number of CPUs. (bench/run_memory_bench.sh measures the same on 1
// and on all CPUs.)
TEST(HostileArchives, TwoMonthArchivesOfAnEventWithin64MiB) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer holds freed memory back, so peaks say nothing here";
#endif
  if (std::system("test -x /usr/bin/time") != 0) GTEST_SKIP() << "GNU time is not installed";
  const struct {
    const char* what;
    std::vector<std::vector<uint8_t>> (*hours)();
    CalendarDay first, last;
  } cases[] = {
      // 336 and 384 members of about 400 KB: 137 and 157 MB.
      {"dense rain, the window's days", DenseHours, EncodeDate(2016, 5, 18), EncodeDate(2016, 6, 16)},
      // 744 and 720 members of about 60 KB: some 45 MB each.
      {"the real day, whole months", RealDayHours, EncodeDate(2016, 5, 1), EncodeDate(2016, 6, 30)},
  };
  bool skipped = false;
  for (const auto& c : cases) {
    const std::vector<std::vector<uint8_t>> hours = c.hours();
    if (hours.empty()) {
      skipped = true;  // the real day needs the shared sample data
      continue;
    }
    TempDir root;
    WriteMonthArchives(root, hours, c.first, c.last);
    for (const std::string cpus : {"0", ""}) {  // one CPU, all
      TempDir out;
      const Outcome outcome = RunOn(root, out, "--method 1 --date 2016-06-17", cpus);
      EXPECT_EQ(outcome.status, 0) << c.what << ": " << outcome.last_error;
      EXPECT_LT(outcome.peak_kib, 64 * 1024) << c.what << (cpus.empty() ? ", all CPUs" : ", one CPU");
    }
  }
  if (skipped) GTEST_SKIP() << "the real day's archives need the sample data in " << SampleDataDir();
}

}  // namespace
}  // namespace tarnwick
