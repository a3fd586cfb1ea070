#include "output/result_file.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <memory>
#include <optional>
#include <vector>

#include "core/float_checks.h"
#include "core/short_text.h"
#include "core/path.h"
#include "output/quick_look.h"
#include "output/result_grids.h"

namespace tarnwick {
namespace {

// The longest value, "-9223372036854775808" and its blank, is 21 bytes.
constexpr size_t kLongestValue = 21;

std::string WithoutExtension(const std::string& NameDatei) {
  return NameDatei.substr(0, NameDatei.size() - 4);  // without ".asc"
}

}  // namespace

std::string ProjectionFileName(const std::string& NameDatei) {
  return WithoutExtension(NameDatei) + ".prj";
}

std::string ResultFileName(const std::string& ZielPfad, CalendarDay datumZeitaktuell,
                           CalendarDay datumZeitcalc, int32_t AnzahlvorTage) {
  const DateParts event = DecodeDate(datumZeitaktuell);
  const std::string s_Monat = TwoDigitText(event.month);
  const std::string s_Tag = TwoDigitText(event.day);
  return ZielPfad + "VorRegIdx_" + YearDigits34(DecodeDate(datumZeitcalc).year) + s_Monat +
         s_Tag + "_" + std::to_string(AnzahlvorTage) + ".asc";
}

namespace {

// Rows per band: 20 rows, at most 20 x 1100 x 21 = 462,000 bytes of text.
constexpr int kBandRows = 20;

char* FormatCount(uint32_t count, char* out) {
  out = std::to_chars(out, out + kLongestValue, count).ptr;
  *out++ = ' ';
  return out;
}

// Writes the text of band `band` of `grid`, the rows y = rows - 20 * band
// downwards (at most 20 of them), at `text` (room for a band); returns its
// length.
template <typename T, typename Format>
size_t FormatBand(const Grid<T>& grid, size_t band, char* text, Format format) {
  char* out = text;
  const GridShape shape = grid.Shape();
  const int top = shape.rows - static_cast<int>(band) * kBandRows;
  for (int y = top; y > std::max(top - kBandRows, 0); --y) {
    const T* row = &grid(1, y);
    for (int x = 0; x < shape.cols; ++x) out = format(row[x], out);
  }
  return static_cast<size_t>(out - text);
}

// A grid file being written: its header, then its bands of rows from the
// north, each formatted by the thread that appends it.
struct GridText {
  OutputFile* file;
  std::function<size_t(size_t band, char* text)> format;
  size_t next = 0;      // the band to append next
  bool failed = false;  // a band could not be appended
  // Band b waits on turns[b] until the band before it is appended: each
  // append wakes the one thread that waits for it.
  std::unique_ptr<std::condition_variable[]> turns;
};

// Appends the bands of every grid file, formatted side by side on the
// pool's threads, each band as soon as the bands before it in its file are:
// the files grow side by side, each in order, and the text of a whole grid
// is never held at once. `meanwhile`, if given, runs as the first piece.
void WriteGridTexts(std::vector<GridText>& grids, size_t bands, size_t band_text, WorkerPool& pool,
                    const std::function<void()>& meanwhile) {
  std::vector<std::unique_ptr<char[]>> texts(pool.Threads());
  for (auto& text : texts) text = std::make_unique_for_overwrite<char[]>(band_text);
  for (GridText& grid : grids) grid.turns = std::make_unique<std::condition_variable[]>(bands + 1);
  std::mutex mutex;
  const size_t first = meanwhile ? 1 : 0;
  // Pieces are handed out in order, so a band waits only for bands that
  // threads are already working on.
  pool.Run(first + bands * grids.size(), [&](size_t piece, size_t thread) {
    if (piece < first) {
      meanwhile();
      return;
    }
    const size_t band = (piece - first) / grids.size();
    GridText& grid = grids[(piece - first) % grids.size()];
    char* const text = texts[thread].get();
    std::unique_lock<std::mutex> lock(mutex, std::defer_lock);
    try {
      const size_t length = grid.format(band, text);
      lock.lock();
      grid.turns[band].wait(lock, [&] { return grid.next == band || grid.failed; });
      if (grid.failed) return;
      lock.unlock();
      grid.file->Append(text, length);
      lock.lock();
    } catch (...) {
      // No band of this file waits any longer.
      if (!lock.owns_lock()) lock.lock();
      grid.failed = true;
      for (size_t b = 0; b <= bands; ++b) grid.turns[b].notify_all();
      throw;
    }
    ++grid.next;
    grid.turns[band + 1].notify_one();
  });
}

// The projection file beside the grid file `name`: GIS software finds the
// grid's coordinate system in it.
std::unique_ptr<OutputFile> CreateProjectionFile(FileSystem& fs, const std::string& name,
                                                 GridKind kind) {
  std::unique_ptr<OutputFile> prj = fs.CreateResult(ProjectionFileName(name));
  const std::string& projection = ResultProjection(kind);
  prj->Append(projection.data(), projection.size());
  return prj;
}

}  // namespace

std::string HoursFileName(const std::string& NameDatei) {
  return WithoutExtension(NameDatei) + "_hours.asc";
}

std::string PictureFileName(const std::string& NameDatei) { return WithoutExtension(NameDatei) + ".png"; }

char* FormatCell(double value, char* out) {
  const int64_t whole = TruncToInt64(value);
  out = std::to_chars(out, out + kLongestValue, whole).ptr;
  *out++ = ' ';
  return out;
}

std::string ResultLine(const std::string& NameDatei) { return "Ausgabe Vorregenindex: " + NameDatei; }

void WriteResultFile(FileSystem& fs, const std::string& NameDatei, GridKind grid,
                     const IndexGrid& VorRegIdx, WorkerPool& pool, const ResultExtras& extras) {
  CheckPathLength(NameDatei);
  if (extras.grids && extras.hours != nullptr) CheckPathLength(HoursFileName(NameDatei));
  if (extras.picture_title) CheckPathLength(PictureFileName(NameDatei));
  const GridShape shape = VorRegIdx.Shape();
  std::optional<QuickLook> drawn;
  if (extras.picture_title) drawn.emplace(VorRegIdx.data(), shape, *extras.picture_title, pool);

  std::vector<std::unique_ptr<OutputFile>> files;
  std::vector<GridText> grids;
  const std::string& header = ResultHeader(grid);
  const auto add_grid = [&](const std::string& name, std::function<size_t(size_t, char*)> format) {
    files.push_back(fs.CreateResult(name));
    files.back()->Append(header.data(), header.size());
    grids.push_back({files.back().get(), std::move(format), 0, false, nullptr});
    files.push_back(CreateProjectionFile(fs, name, grid));
  };
  if (extras.grids) {
    add_grid(NameDatei,
             [&](size_t band, char* text) { return FormatBand(VorRegIdx, band, text, FormatCell); });
  }
  if (extras.grids && extras.hours != nullptr) {
    add_grid(HoursFileName(NameDatei), [&](size_t band, char* text) {
      return FormatBand(*extras.hours, band, text, FormatCount);
    });
  }
  // The picture is encoded by one thread while the others format the grids.
  std::vector<uint8_t> picture;
  const auto bands = static_cast<size_t>((shape.rows + kBandRows - 1) / kBandRows);
  WriteGridTexts(grids, bands, static_cast<size_t>(kBandRows) * shape.cols * kLongestValue, pool,
                 drawn ? std::function<void()>([&] { picture = drawn->Png(); }) : nullptr);
  if (drawn) {
    files.push_back(fs.CreateResult(PictureFileName(NameDatei)));
    files.back()->Append(reinterpret_cast<const char*>(picture.data()), picture.size());
  }
  std::vector<OutputFile*> together;
  for (const auto& file : files) together.push_back(file.get());
  fs.Commit(together);
}

}  // namespace tarnwick
