// rwgen: writes synthetic hourly RW files into the year/month tree that the
// program reads. A header shaped like the weather service's, a rain field of
// moving showers, a no-data border outside the composite's circle, scattered
// cells with each flag bit, and options for missing hours, minute-45 files
// and truncated files. The same seed gives the same files.
//
//   rwgen --root DIR --from YYYY-MM-DD [--days N] [--seed S]
//         [--missing PCT] [--minute45 PCT] [--truncate PCT]
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/calendar_day.h"
#include "core/grid.h"
#include "radar/hour_files.h"

namespace {

using tarnwick::CalendarDay;
using tarnwick::kCellCount;
using tarnwick::kGridSize;

struct Options {
  std::string root;
  CalendarDay from = 0;
  int days = 1;
  uint64_t seed = 1;
  int missing = 0;
  int minute45 = 0;
  int truncate = 0;
};

[[noreturn]] void Usage(const char* why) {
  std::fprintf(stderr,
               "rwgen: %s\nusage: rwgen --root DIR --from YYYY-MM-DD [--days N] [--seed S]\n"
               "             [--missing PCT] [--minute45 PCT] [--truncate PCT]\n",
               why);
  std::exit(2);
}

Options Parse(int argc, char** argv) {
  Options o;
  bool have_from = false;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (i + 1 >= argc) Usage(("missing value for " + flag).c_str());
    const char* value = argv[++i];
    if (flag == "--root") {
      o.root = value;
    } else if (flag == "--from") {
      int y = 0, m = 0, d = 0;
      if (std::sscanf(value, "%d-%d-%d", &y, &m, &d) != 3 || !tarnwick::IsValidDate(y, m, d)) {
        Usage("--from needs a date YYYY-MM-DD");
      }
      o.from = tarnwick::EncodeDate(y, m, d);
      have_from = true;
    } else if (flag == "--days") {
      o.days = std::atoi(value);
    } else if (flag == "--seed") {
      o.seed = std::strtoull(value, nullptr, 10);
    } else if (flag == "--missing") {
      o.missing = std::atoi(value);
    } else if (flag == "--minute45") {
      o.minute45 = std::atoi(value);
    } else if (flag == "--truncate") {
      o.truncate = std::atoi(value);
    } else {
      Usage(("unknown option " + flag).c_str());
    }
  }
  if (o.root.empty() || !have_from) Usage("--root and --from are required");
  return o;
}

void MakeDirectories(const std::string& path) {
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
    const std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
      std::perror(part.c_str());
      std::exit(1);
    }
  }
}

// The header of the weather service's files: product, day, hour and minute,
// the composite's number, month and year, the file's length, and a few
// fields that nothing reads, ended by byte 3.
std::string Header(const tarnwick::DateParts& date, int hour, int minute, size_t cells_bytes) {
  auto text = [&](size_t length) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer,
                  "RW%02d%02d%02d10000%02d%02dBY%7zuVS 3SW   2.13.1PR E-01INT  60GP 900x 900"
                  "MS 58<boo,ros,emd,hnr,pro,ess,asd,neu,nhb,oft,tur,isn,fbg,mem> \x03",
                  date.day, hour, minute, date.month, static_cast<int>(date.year % 100),
                  length);
    return std::string(buffer);
  };
  // The length field has a fixed width, so the header's own length is known.
  return text(text(0).size() + cells_bytes);
}

struct Shower {
  double x, y, dx, dy, radius, peak;
};

void RainField(std::mt19937_64& rng, const std::vector<Shower>& showers, int hour,
               std::vector<uint16_t>& words) {
  std::uniform_int_distribution<int> cell(0, static_cast<int>(kCellCount) - 1);
  std::uniform_int_distribution<int> value(0, 4095);
  const double centre = (kGridSize - 1) / 2.0;
  for (int y = 0; y < kGridSize; ++y) {
    for (int x = 0; x < kGridSize; ++x) {
      const double r = std::hypot(x - centre, (y - centre) * 1.05);
      // Outside the composite: no data, bit 13 and the value 2500 as in the
      // weather service's files.
      words[static_cast<size_t>(y) * kGridSize + x] = r > 470 ? 0x29C4 : 0;
    }
  }
  for (const Shower& s : showers) {
    const double cx = s.x + s.dx * hour, cy = s.y + s.dy * hour;
    const int r = static_cast<int>(s.radius * 3);
    for (int y = std::max(0, static_cast<int>(cy) - r); y < std::min(kGridSize, static_cast<int>(cy) + r); ++y) {
      for (int x = std::max(0, static_cast<int>(cx) - r); x < std::min(kGridSize, static_cast<int>(cx) + r); ++x) {
        uint16_t& w = words[static_cast<size_t>(y) * kGridSize + x];
        if (w & 0xE000) continue;
        const double d2 = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (s.radius * s.radius);
        const int add = static_cast<int>(s.peak * std::exp(-d2 / 2));
        w = static_cast<uint16_t>(std::min(4095, (w & 0x0FFF) + add));
      }
    }
  }
  // Scattered cells with each flag bit: 13, 14 and 15 exclude a cell,
  // 12 does not and must still count.
  for (uint16_t flag : {0x1000, 0x2000, 0x4000, 0x8000}) {
    for (int i = 0; i < 200; ++i) {
      uint16_t& w = words[cell(rng)];
      w = static_cast<uint16_t>(flag | (flag == 0x1000 ? (w & 0x0FFF) : value(rng)));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = Parse(argc, argv);
  std::vector<uint16_t> words(kCellCount);
  std::vector<uint8_t> bytes;
  std::mt19937_64 rng(o.seed);
  std::uniform_int_distribution<int> percent(0, 99);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int day = 0; day < o.days; ++day) {
    const CalendarDay date = o.from + day;
    const tarnwick::DateParts parts = tarnwick::DecodeDate(date);
    std::vector<Shower> showers(3 + rng() % 5);
    for (Shower& s : showers) {
      s = {unit(rng) * kGridSize, unit(rng) * kGridSize, unit(rng) * 8 - 4, unit(rng) * 8 - 4,
           8 + unit(rng) * 30, 5 + unit(rng) * 60};
    }
    MakeDirectories(tarnwick::DayDirectory(o.root, date));
    for (int hour = 0; hour < 24; ++hour) {
      const bool missing = percent(rng) < o.missing;
      const bool minute45 = percent(rng) < o.minute45;
      const bool truncated = percent(rng) < o.truncate;
      RainField(rng, showers, hour, words);
      if (missing) continue;
      const int minute = minute45 ? 45 : 50;
      const std::string header = Header(parts, hour, minute, tarnwick::kCellBytes);
      bytes.assign(header.begin(), header.end());
      for (uint16_t w : words) {
        bytes.push_back(static_cast<uint8_t>(w & 0xFF));
        bytes.push_back(static_cast<uint8_t>(w >> 8));
      }
      if (truncated) bytes.resize(header.size() + rng() % tarnwick::kCellBytes);
      const std::string path =
          tarnwick::HourFilePath(o.root, date, hour, minute45 ? "45" : "50");
      std::FILE* f = std::fopen(path.c_str(), "wb");
      if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
          std::fclose(f) != 0) {
        std::perror(path.c_str());
        return 1;
      }
    }
  }
  return 0;
}
