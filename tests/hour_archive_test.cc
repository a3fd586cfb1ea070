// Hours read from month archives and flat folders, and the lookup order.
#include "radar/archives/hour_archive.h"

#include <algorithm>
#include <thread>

#include "radar/hours/hour_names.h"
#include "tests/test_support.h"

namespace tarnwick {
namespace {

CalendarDay May2() { return EncodeDate(2016, 5, 2); }

// The base name of `hour` of `day` with the name `n` of the six (0: plain
// 50, 1: plain 45, 2: .gz 50, 3: .gz 45, 4: .bz2 50, 5: .bz2 45).
std::string Name(CalendarDay day, int hour, int n) { return HourFileNames(day, hour)[n]; }

// The size of member `i` of the test below: most small, every seventh
// nearly 1 MiB, so that the members unpacked together take several chunks.
size_t MemberSize(int i) { return i % 7 == 3 ? (900 << 10) + i : 5000 + i * 100; }

// Members of a compressed archive are unpacked again from the nearest mark
// before them, in any order and as often as they are asked for; members
// wanted beforehand are unpacked with their neighbours and kept until
// opened, from whichever thread. Marks where the day changes, every
// `spacing` at least, or within a day every `longest` too; the members in
// time order, or shuffled.
TEST(HourArchive, MembersAreReadFromTheNearestMark) {
  for (const bool shuffled : {true, false}) {
    std::vector<HourNames> hours;
    TarWriter tar;
    std::vector<std::vector<uint8_t>> contents;
    std::vector<int> order(48);
    for (int i = 0; i < 48; ++i) order[i] = shuffled ? (i * 29) % 48 : i;
    for (int i : order) {
      const CalendarDay day = May2() + i / 24;
      std::vector<uint8_t> bytes(MemberSize(i), static_cast<uint8_t>(i));
      tar.Add(Name(day, i % 24, 0), bytes);
    }
    for (int i = 0; i < 48; ++i) {
      hours.push_back(HourFileNames(May2() + i / 24, i % 24));
      contents.emplace_back(MemberSize(i), static_cast<uint8_t>(i));
    }
    FakeFileSystem fs;
    fs.AddFile("m.tar.gz", GzipBytes(tar.Finish()));
    std::unordered_set<std::string> wanted;
    for (const HourNames& names : hours) wanted.insert(names.begin(), names.end());
    const std::pair<uint64_t, uint64_t> marks[] = {
        {0, HourArchive::kLongestStretch}, {0, 0}, {20000, HourArchive::kLongestStretch},
        {20000, 1 << 20}, {uint64_t{1} << 40, 0}};
    for (const auto& [spacing, longest] : marks) {
      HourArchive archive(fs, "m.tar.gz", wanted, spacing, longest);
      for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 48; ++i) {
          const std::optional<size_t> member = archive.Find(hours[i]);
          ASSERT_TRUE(member) << i;
          const std::unique_ptr<InputFile> file = archive.OpenMember(*member);
          std::vector<uint8_t> got(contents[i].size() + 1);
          ASSERT_EQ(file->ReadAt(0, got.data(), got.size()), contents[i].size()) << i;
          got.pop_back();
          EXPECT_EQ(got, contents[i]) << "spacing " << spacing << ", longest " << longest << ", hour " << i;
        }
      }
      // Half of the hours wanted, then all opened by four threads at once.
      for (int i = 0; i < 48; i += 2) archive.Want(*archive.Find(hours[i]));
      std::vector<std::vector<uint8_t>> got(48);
      std::vector<std::thread> threads;
      for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
          for (int i = 47 - t; i >= 0; i -= 4) {
            const std::unique_ptr<InputFile> file = archive.OpenMember(*archive.Find(hours[i]));
            got[i].resize(contents[i].size() + 1);
            got[i].resize(file->ReadAt(0, got[i].data(), got[i].size()));
          }
        });
      }
      for (std::thread& t : threads) t.join();
      for (int i = 0; i < 48; ++i) EXPECT_EQ(got[i], contents[i]) << "spacing " << spacing << ", hour " << i;
    }
  }
}

// Every layout of the same hours gives the same result, byte for byte, for
// a window that spans two months.
TEST(HourArchive, EveryLayoutGivesTheTreesResult) {
  const CalendarDay first = EncodeDate(2016, 4, 30);
  auto hour_file = [](int day, int hour) {
    return UniformHourlyFile(static_cast<uint16_t>(day * 24 + hour + 1),
                             {{static_cast<size_t>(hour * 1000), 0x2000}});
  };
  using Layout = std::function<void(FakeFileSystem&)>;
  auto tree = [&](FakeFileSystem& fs) {
    for (int d = 0; d < 2; ++d) {
      for (int h = 0; h < 24; ++h) {
        if (h == 7) continue;  // missing everywhere
        fs.AddFile(DayDirectory("/rw/", first + d) + Name(first + d, h, 0), hour_file(d, h));
      }
    }
  };
  auto month_archives = [&](bool compressed, bool gz_members, bool reversed) {
    return [=](FakeFileSystem& fs) {
      TarWriter april, may;
      std::vector<std::pair<int, int>> hours;
      for (int d = 0; d < 2; ++d) {
        for (int h = 0; h < 24; ++h) {
          if (h != 7) hours.emplace_back(d, h);
        }
      }
      if (reversed) std::reverse(hours.begin(), hours.end());
      for (const auto& [d, h] : hours) {
        TarWriter& tar = DecodeDate(first + d).month == 4 ? april : may;
        tar.Add(Name(first + d, h, gz_members ? 2 : 0),
                gz_members ? GzipBytes(hour_file(d, h)) : hour_file(d, h));
      }
      for (auto [tar, month] : {std::pair{&april, "04"}, std::pair{&may, "05"}}) {
        const std::vector<uint8_t> bytes = tar->Finish();
        fs.AddFile("/rw/" + Inserted("2016/") + "RW2016" + month + (compressed ? ".tar.gz" : ".tar"),
                   compressed ? GzipBytes(bytes) : bytes);
      }
    };
  };
  auto flat = [&](FakeFileSystem& fs) {
    for (int d = 0; d < 2; ++d) {
      for (int h = 0; h < 24; ++h) {
        if (h == 7) continue;
        if (h % 6 == 0) {
          fs.AddFile("/rw/" + Name(first + d, h, 4), Bzip2Bytes(hour_file(d, h)));
        } else {
          fs.AddFile("/rw/" + Name(first + d, h, 3), GzipBytes(hour_file(d, h)));
        }
      }
    }
  };
  auto mixed = [&](FakeFileSystem& fs) {
    month_archives(true, true, false)(fs);
    for (int h = 0; h < 24; ++h) {
      if (h == 7) continue;
      if (h % 2 == 0) {
        fs.AddFile(DayDirectory("/rw/", first) + Name(first, h, 0), hour_file(0, h));
      } else {
        fs.AddFile("/rw/" + Name(first + 1, h, 2), GzipBytes(hour_file(1, h)));
      }
    }
  };
  const std::pair<const char*, Layout> layouts[] = {
      {"tree", tree},
      {"month .tar.gz of .gz", month_archives(true, true, false)},
      {"month .tar.gz of plain files, reversed", month_archives(true, false, true)},
      {"month .tar of .gz", month_archives(false, true, false)},
      {"flat .bz2", flat},
      {"mixed", mixed},
  };
  // Method 3, two days, k = 0.5: 30 April and 1 May.
  const std::string answers = "3\n2016\n5\n2\n2\n0.5\n/rw/\n/out/\n";
  std::string expected;
  for (const auto& [name, layout] : layouts) {
    FakeFileSystem fs;
    fs.AddDirectory("/out/");
    layout(fs);
    const ProgramOutput run = RunProgram(fs, {}, answers, 4);
    ASSERT_EQ(fs.results.count("/out/VorRegIdx_160502_2.asc"), 1u) << name << run.out;
    const std::string& result = fs.results["/out/VorRegIdx_160502_2.asc"];
    const std::vector<std::string> lines = Lines(run.out);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("Fehler in: ", 0) == 0; }),
              2) << name;
    if (expected.empty()) expected = result;
    EXPECT_EQ(result, expected) << name;
  }
  EXPECT_GT(expected.size(), 1620093u);  // not a grid of zeros
}

}  // namespace
}  // namespace tarnwick
