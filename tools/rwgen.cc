// rwgen: writes synthetic hourly RW files in the shapes the program reads. A
// header shaped like the weather service's, a rain field of moving showers,
// a no-data border outside the composite's circle, scattered cells with each
// flag bit, and options for missing hours, minute-45 files and truncated
// files. The same seed gives the same files.
//
//   rwgen --root DIR --from YYYY-MM-DD [--days N] [--seed S]
//         [--missing PCT] [--minute45 PCT] [--truncate PCT]
//         [--format bin|radklim|hdf5] [--layout tree|flat|month|day]
//         [--compress none|gz|bz2] [--archive tar.gz|tar] [--shuffle 0|1]
//         [--real-day DIR] [--rain showers|dense]
//
// Formats: bin, the binary RW on the 900 x 900 grid; radklim, the binary RW
// of the RADKLIM reanalysis (version 2017.002) on the 1100 x 900 grid; hdf5,
// the HDF5 hour (ODIM) on the 1200 x 1100 grid, as the weather service
// writes it (compressed inside, never outside).
//
// With --real-day, every day takes its hours' rain from a real day: DIR
// holds the weather service's 24 ESRI ASCII grids of that day
// (RW_<yyyymmdd>-<hh>50.asc, 0.1 mm, -1 for no data, north row first), so
// the files compress as real ones do.
//
// With --rain dense, every cell of the composite is wet, its value a
// smooth field with grain of its own in each cell: a day of steady rain
// everywhere, the hours as hard to compress as any the weather service
// ships (about 400 KB each as .gz, a month archive of 30 days some 290 MB).
//
// Layouts: tree, the year/month folders; flat, every file directly in DIR;
// month, one archive a month, DIR<yyyy>/RW<yyyy><mm>.tar.gz (or .tar; for
// radklim RW2017.002_<yyyy><mm>), its members in time order or, with
// --shuffle 1, in a random order; day, one archive a day,
// DIR<yyyy>/RW-hdf5-<yymmdd>.tar.gz (or .tar), as the HDF5 hours are shipped.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include <zlib.h>
#include <string>
#include <vector>

#include "core/calendar_day.h"
#include "core/grid.h"
#include "core/path.h"
#include "core/short_text.h"
#include "radar/formats/radar_file.h"
#include "radar/grids/cell_mapping.h"
#include "radar/hours/hour_names.h"
#include "tools/archive_writer.h"
#include "tools/odim_writer.h"

namespace {

using tarnwick::CalendarDay;
using tarnwick::GridKind;
using tarnwick::GridShape;

struct Options {
  std::string root;
  CalendarDay from = 0;
  int days = 1;
  uint64_t seed = 1;
  int missing = 0;
  int minute45 = 0;
  int truncate = 0;
  std::string format = "bin";
  std::string layout = "tree";
  std::string compress = "none";
  std::string archive = "tar.gz";
  bool shuffle = false;
  std::string real_day;
  bool dense = false;
};

[[noreturn]] void Usage(const char* why) {
  std::fprintf(stderr,
               "rwgen: %s\nusage: rwgen --root DIR --from YYYY-MM-DD [--days N] [--seed S]\n"
               "             [--missing PCT] [--minute45 PCT] [--truncate PCT]\n"
               "             [--format bin|radklim|hdf5] [--layout tree|flat|month|day]\n"
               "             [--compress none|gz|bz2]\n"
               "             [--archive tar.gz|tar] [--shuffle 0|1] [--real-day DIR]\n"
               "             [--rain showers|dense]\n",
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
    } else if (flag == "--format") {
      o.format = value;
      if (o.format != "bin" && o.format != "radklim" && o.format != "hdf5") Usage("bad --format");
    } else if (flag == "--layout") {
      o.layout = value;
      if (o.layout != "tree" && o.layout != "flat" && o.layout != "month" && o.layout != "day") {
        Usage("bad --layout");
      }
    } else if (flag == "--compress") {
      o.compress = value;
      if (o.compress != "none" && o.compress != "gz" && o.compress != "bz2") Usage("bad --compress");
    } else if (flag == "--archive") {
      o.archive = value;
      if (o.archive != "tar.gz" && o.archive != "tar") Usage("bad --archive");
    } else if (flag == "--real-day") {
      o.real_day = value;
    } else if (flag == "--rain") {
      if (std::strcmp(value, "showers") != 0 && std::strcmp(value, "dense") != 0) Usage("bad --rain");
      o.dense = std::strcmp(value, "dense") == 0;
    } else if (flag == "--shuffle") {
      o.shuffle = std::atoi(value) != 0;
    } else {
      Usage(("unknown option " + flag).c_str());
    }
  }
  if (o.root.empty() || !have_from) Usage("--root and --from are required");
  if (o.dense && !o.real_day.empty()) Usage("--rain dense and --real-day exclude each other");
  if (o.format == "hdf5" && o.compress != "none") Usage("HDF5 hours are compressed inside only");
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
std::string Header(const Options& o, const tarnwick::DateParts& date, int hour, int minute,
                   size_t cells_bytes) {
  auto text = [&](size_t length) {
    char buffer[256];
    if (o.format == "radklim") {
      std::snprintf(buffer, sizeof buffer,
                    "RW%02d%02d%02d10000%02d%02dBY%7zuVS 3SW   2.18.3PR E-01INT  60U0GP1100x 900"
                    "MF 00000001VR2017.002MS 61<boo,ros,hnr,umd,pro,ess,fld,drs,neu,oft,eis,tur,"
                    "isn,fbg,mem>\x03",
                    date.day, hour, minute, date.month, static_cast<int>(date.year % 100), length);
    } else {
      std::snprintf(buffer, sizeof buffer,
                    "RW%02d%02d%02d10000%02d%02dBY%7zuVS 3SW   2.13.1PR E-01INT  60GP 900x 900"
                    "MS 58<boo,ros,emd,hnr,pro,ess,asd,neu,nhb,oft,tur,isn,fbg,mem> \x03",
                    date.day, hour, minute, date.month, static_cast<int>(date.year % 100), length);
    }
    return std::string(buffer);
  };
  // The length field has a fixed width, so the header's own length is known.
  return text(text(0).size() + cells_bytes);
}

struct Shower {
  double x, y, dx, dy, radius, peak;
};

// The cell words of one hour on a grid of `shape`, the south row first.
void RainField(std::mt19937_64& rng, const std::vector<Shower>& showers, int hour,
               GridShape shape, std::vector<uint16_t>& words) {
  words.assign(shape.Cells(), 0);
  std::uniform_int_distribution<int> cell(0, static_cast<int>(shape.Cells()) - 1);
  std::uniform_int_distribution<int> value(0, 4095);
  const double cx0 = (shape.cols - 1) / 2.0, cy0 = (shape.rows - 1) / 2.0;
  const double radius = 0.52 * std::min(shape.rows, shape.cols);
  const int cols = shape.cols;
  for (int y = 0; y < shape.rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      const double r = std::hypot(x - cx0, (y - cy0) * 1.05);
      // Outside the composite: no data, bit 13 and the value 2500 as in the
      // weather service's files.
      words[static_cast<size_t>(y) * cols + x] = r > radius ? 0x29C4 : 0;
    }
  }
  for (const Shower& s : showers) {
    const double cx = s.x + s.dx * hour, cy = s.y + s.dy * hour;
    const int r = static_cast<int>(s.radius * 3);
    for (int y = std::max(0, static_cast<int>(cy) - r); y < std::min(shape.rows, static_cast<int>(cy) + r); ++y) {
      for (int x = std::max(0, static_cast<int>(cx) - r); x < std::min(cols, static_cast<int>(cx) + r); ++x) {
        uint16_t& w = words[static_cast<size_t>(y) * cols + x];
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

// The cell words of one hour of steady rain over the whole composite, the
// south row first: a smooth field that drifts from hour to hour, and in
// every cell a grain of up to 0.4 mm of its own, which no compressor can
// predict, so that the file packs to about a quarter of its size.
void DenseRain(std::mt19937_64& rng, int hour, GridShape shape, std::vector<uint16_t>& words) {
  words.assign(shape.Cells(), 0);
  const double cx0 = (shape.cols - 1) / 2.0, cy0 = (shape.rows - 1) / 2.0;
  const double radius = 0.52 * std::min(shape.rows, shape.cols);
  for (int y = 0; y < shape.rows; ++y) {
    for (int x = 0; x < shape.cols; ++x) {
      uint16_t& w = words[static_cast<size_t>(y) * shape.cols + x];
      if (std::hypot(x - cx0, (y - cy0) * 1.05) > radius) {
        w = 0x29C4;  // outside the composite, as in the weather service's files
        continue;
      }
      const double smooth = 40 + 30 * std::sin((x + 7.0 * hour) / 37.0) * std::cos((y - 5.0 * hour) / 53.0);
      w = static_cast<uint16_t>(static_cast<int>(smooth) + static_cast<int>(rng() % 5));
    }
  }
}

}  // namespace

// The cell words of the 24 real hours in `dir`: no data flagged as the
// weather service does, values as stored.
std::vector<std::vector<uint16_t>> RealHours(const std::string& dir) {
  std::vector<std::vector<uint16_t>> hours;
  for (int hour = 0; hour < 24; ++hour) {
    char name[64];
    std::snprintf(name, sizeof name, "-%02d50.asc", hour);
    std::string path;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      const std::string file = entry.path().filename().string();
      if (file.size() > std::strlen(name) && file.compare(file.size() - std::strlen(name), std::string::npos, name) == 0) {
        path = entry.path().string();
      }
    }
    std::ifstream in(path);
    if (!in) {
      std::fprintf(stderr, "rwgen: no grid for hour %02d in %s\n", hour, dir.c_str());
      std::exit(1);
    }
    std::string keyword, value;
    for (int i = 0; i < 6; ++i) in >> keyword >> value;
    std::vector<uint16_t> words(tarnwick::kCellCount);
    for (int row = tarnwick::kGridSize - 1; row >= 0; --row) {  // the north row comes first
      for (int x = 0; x < tarnwick::kGridSize; ++x) {
        int v = 0;
        if (!(in >> v)) {
          std::fprintf(stderr, "rwgen: %s ends early\n", path.c_str());
          std::exit(1);
        }
        words[static_cast<size_t>(row) * tarnwick::kGridSize + x] =
            v < 0 ? 0x29C4 : static_cast<uint16_t>(std::min(v, 4095));
      }
    }
    hours.push_back(std::move(words));
  }
  return hours;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
      std::fclose(f) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

void WriteGzipFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The default level, as the weather service's archives have it.
  gzFile f = gzopen(path.c_str(), "wb6");
  if (f == nullptr) {
    std::perror(path.c_str());
    std::exit(1);
  }
  for (size_t at = 0; at < bytes.size();) {
    const unsigned n = static_cast<unsigned>(std::min<size_t>(bytes.size() - at, 1 << 20));
    if (gzwrite(f, bytes.data() + at, n) != static_cast<int>(n)) {
      std::fprintf(stderr, "%s: write failed\n", path.c_str());
      std::exit(1);
    }
    at += n;
  }
  if (gzclose(f) != Z_OK) {
    std::fprintf(stderr, "%s: write failed\n", path.c_str());
    std::exit(1);
  }
}

// The members of one archive, written when its month or day is complete.
struct ArchiveMembers {
  std::string name;  // without its extension; "" before the first
  std::vector<std::pair<std::string, std::vector<uint8_t>>> members;
};

void WriteArchive(const Options& o, const std::string& dir, ArchiveMembers& archive,
                  std::mt19937_64& rng) {
  if (archive.members.empty()) return;
  if (o.shuffle) std::shuffle(archive.members.begin(), archive.members.end(), rng);
  tarnwick::TarWriter tar;
  for (const auto& [name, bytes] : archive.members) tar.Add(name, bytes);
  MakeDirectories(dir);
  const std::vector<uint8_t> bytes = tar.Finish();
  if (o.archive == "tar") {
    WriteFile(dir + archive.name + ".tar", bytes);
  } else {
    WriteGzipFile(dir + archive.name + ".tar.gz", bytes);
  }
  archive.members.clear();
}

GridKind GridOf(const Options& o) {
  if (o.format == "radklim") return GridKind::kGrid1100x900;
  if (o.format == "hdf5") return GridKind::kGrid1200x1100;
  return GridKind::kGrid900x900;
}

// The hours of the real day, on the format's grid: each cell takes the cell
// of the 900 x 900 grid that holds its centre, none outside it.
std::vector<std::vector<uint16_t>> OnGrid(std::vector<std::vector<uint16_t>> hours, GridKind grid) {
  if (grid == GridKind::kGrid900x900) return hours;
  const tarnwick::CellMapping mapping(GridKind::kGrid900x900, grid);
  for (std::vector<uint16_t>& words : hours) {
    std::vector<uint16_t> mapped(tarnwick::ShapeOf(grid).Cells());
    for (size_t n = 0; n < mapped.size(); ++n) {
      const uint32_t from = mapping.SourceIndex(n);
      mapped[n] = from == tarnwick::CellMapping::kOutside ? 0x29C4 : words[from];
    }
    words = std::move(mapped);
  }
  return hours;
}

// The bytes of one hour's file in the format of `o`.
std::vector<uint8_t> HourBytes(const Options& o, const tarnwick::DateParts& parts, CalendarDay date,
                               int hour, int minute, const std::vector<uint16_t>& words,
                               bool truncated, std::mt19937_64& rng) {
  std::vector<uint8_t> bytes;
  if (o.format == "hdf5") {
    // The values in 0.1 mm, no value for a flagged cell, the north row first.
    const GridShape shape = tarnwick::ShapeOf(GridKind::kGrid1200x1100);
    std::vector<uint16_t> values(words.size());
    for (int row = 0; row < shape.rows; ++row) {
      for (int col = 0; col < shape.cols; ++col) {
        const uint16_t w = words[static_cast<size_t>(shape.rows - 1 - row) * shape.cols + col];
        values[static_cast<size_t>(row) * shape.cols + col] = (w & 0xE000) ? 65535 : (w & 0x0FFF);
      }
    }
    tarnwick::OdimHourOptions odim;
    const auto stamp = [](CalendarDay moment, std::string& date_text, std::string& time_text) {
      const tarnwick::DateParts d = tarnwick::DecodeDate(moment);
      const int seconds = static_cast<int>(std::lround((moment - std::floor(moment)) * 86400));
      char text[16];
      std::snprintf(text, sizeof text, "%04d%02d%02d", static_cast<int>(d.year), d.month, d.day);
      date_text = text;
      std::snprintf(text, sizeof text, "%02d%02d00", seconds / 3600, seconds / 60 % 60);
      time_text = text;
    };
    const CalendarDay end = date + (hour * 60 + minute) / 1440.0;
    stamp(end, odim.enddate, odim.endtime);
    stamp(end - 1.0 / 24, odim.startdate, odim.starttime);
    bytes = tarnwick::OdimHourBytes(values, odim);
  } else {
    const std::string header = Header(o, parts, hour, minute, 2 * words.size());
    bytes.assign(header.begin(), header.end());
    for (uint16_t w : words) {
      bytes.push_back(static_cast<uint8_t>(w & 0xFF));
      bytes.push_back(static_cast<uint8_t>(w >> 8));
    }
    if (truncated) bytes.resize(header.size() + rng() % (2 * words.size()));
  }
  if (o.compress == "gz") bytes = tarnwick::GzipBytes(bytes, 6);  // gzip's default level
  if (o.compress == "bz2") bytes = tarnwick::Bzip2Bytes(bytes);
  return bytes;
}

// The base name of the hour's file in the format of `o`.
std::string HourName(const Options& o, const tarnwick::DateParts& parts, int hour, int minute) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%s%02d%02d%02d%02d", tarnwick::YearDigits34(parts.year).c_str(),
                parts.month, parts.day, hour, minute);
  if (o.format == "hdf5") return "raa01-rw_10000-" + std::string(stamp) + "-dwd---bin.hdf5";
  const std::string product = o.format == "radklim" ? "raa01-rw2017.002" : "raa01-rw";
  return product + "_10000-" + stamp + "-dwd---bin" + (o.compress == "none" ? "" : "." + o.compress);
}

int main(int argc, char** argv) {
  const Options o = Parse(argc, argv);
  const GridKind grid = GridOf(o);
  const GridShape shape = tarnwick::ShapeOf(grid);
  std::vector<uint16_t> words;
  std::mt19937_64 rng(o.seed);
  std::uniform_int_distribution<int> percent(0, 99);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  ArchiveMembers archive;
  std::string archive_dir;
  const std::vector<std::vector<uint16_t>> real =
      o.real_day.empty() ? std::vector<std::vector<uint16_t>>{} : OnGrid(RealHours(o.real_day), grid);
  for (int day = 0; day < o.days; ++day) {
    const CalendarDay date = o.from + day;
    const tarnwick::DateParts parts = tarnwick::DecodeDate(date);
    std::vector<Shower> showers(3 + rng() % 5);
    for (Shower& s : showers) {
      s = {unit(rng) * shape.cols, unit(rng) * shape.rows, unit(rng) * 8 - 4, unit(rng) * 8 - 4,
           8 + unit(rng) * 30, 5 + unit(rng) * 60};
    }
    if (o.layout == "tree") MakeDirectories(tarnwick::DayDirectory(o.root, date));
    if (o.layout == "flat") MakeDirectories(o.root);
    if (o.layout == "month" || o.layout == "day") {
      const std::string yyyymm = std::to_string(parts.year) + tarnwick::TwoDigitText(parts.month);
      const std::string name =
          o.layout == "day"
              ? "RW-hdf5-" + tarnwick::YearDigits34(parts.year) + tarnwick::TwoDigitText(parts.month) +
                    tarnwick::TwoDigitText(parts.day)
              : (o.format == "radklim" ? "RW2017.002_" : "RW") + yyyymm;
      if (name != archive.name) {
        WriteArchive(o, archive_dir, archive, rng);
        archive.name = name;
        archive_dir = o.root + std::to_string(parts.year) + tarnwick::kPathSeparator;
      }
    }
    for (int hour = 0; hour < 24; ++hour) {
      const bool missing = percent(rng) < o.missing;
      const bool minute45 = percent(rng) < o.minute45;
      const bool truncated = percent(rng) < o.truncate;
      if (o.dense) {
        DenseRain(rng, hour, shape, words);
      } else if (real.empty()) {
        RainField(rng, showers, hour, shape, words);
      } else {
        words = real[hour];
      }
      if (missing) continue;
      const int minute = minute45 ? 45 : 50;
      const std::vector<uint8_t> bytes = HourBytes(o, parts, date, hour, minute, words, truncated, rng);
      const std::string name = HourName(o, parts, hour, minute);
      if (o.layout == "tree") WriteFile(tarnwick::DayDirectory(o.root, date) + name, bytes);
      if (o.layout == "flat") WriteFile(o.root + name, bytes);
      if (o.layout == "month" || o.layout == "day") archive.members.emplace_back(name, bytes);
    }
  }
  WriteArchive(o, archive_dir, archive, rng);
  return 0;
}
