#include "output/catchment_table.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "core/exceptions.h"
#include "core/path.h"
#include "core/short_text.h"
#include "output/result_grids.h"

namespace tarnwick {

CatchmentGrid::CatchmentGrid(GridKind kind, const std::vector<int64_t>& cell_ids)
    : kind_(kind), slots_(ShapeOf(kind).Cells(), 0) {
  // Slots in the order the IDs are first met, then renumbered in ID order.
  // Neighbouring cells mostly share their catchment, so the last ID is
  // remembered and the map is asked only where it changes.
  std::unordered_map<int64_t, uint32_t> slot_of;
  std::vector<int64_t> met;
  int64_t last_id = 0;
  uint32_t last_slot = 0;
  const size_t cells = std::min(slots_.size(), cell_ids.size());
  for (size_t n = 0; n < cells; ++n) {
    const int64_t id = cell_ids[n];
    if (id == 0) continue;
    if (id != last_id) {
      const auto [it, added] = slot_of.try_emplace(id, static_cast<uint32_t>(met.size() + 1));
      if (added) met.push_back(id);
      last_id = id;
      last_slot = it->second;
    }
    slots_[n] = last_slot;
  }
  ids_ = met;
  std::sort(ids_.begin(), ids_.end());
  std::vector<uint32_t> renumbered(met.size() + 1, 0);
  for (size_t i = 0; i < met.size(); ++i) {
    const auto at = std::lower_bound(ids_.begin(), ids_.end(), met[i]) - ids_.begin();
    renumbered[i + 1] = static_cast<uint32_t>(at + 1);
  }
  cell_counts_.assign(ids_.size(), 0);
  for (size_t n = 0; n < slots_.size(); ++n) {
    const uint32_t slot = slots_[n] = renumbered[slots_[n]];
    if (slot == 0) continue;
    ++cell_counts_[slot - 1];
    if (!runs_.empty() && runs_.back().slot == slot - 1 &&
        runs_.back().start + runs_.back().length == n) {
      ++runs_.back().length;
    } else {
      runs_.push_back({static_cast<uint32_t>(n), 1, slot - 1});
    }
  }
}

namespace {

// ---------------------------------------------------------------------------
// Reading the grid.

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The tokens of a file, separated by blanks, tabs and line ends, read
// through a buffer; a token may run over the buffer's end.
class TokenReader {
 public:
  explicit TokenReader(InputFile& file) : file_(file), buffer_(kBufferSize) {}

  /// The next token, empty at the end of the file; valid until the next call.
  std::string_view Next() {
    for (;;) {
      while (pos_ < end_ && IsBlank(buffer_[pos_])) {
        if (buffer_[pos_] == '\n') ++line_;
        ++pos_;
      }
      if (pos_ < end_) break;
      pos_ = end_ = 0;
      if (!Fill()) return {};
    }
    token_line_ = line_;
    size_t start = pos_;
    for (;;) {
      while (pos_ < end_ && !IsBlank(buffer_[pos_])) ++pos_;
      if (pos_ < end_ || at_end_) break;
      // A token longer than the whole buffer is no number anyway.
      if (start == 0 && end_ == kBufferSize) break;
      std::memmove(buffer_.data(), buffer_.data() + start, end_ - start);
      end_ -= start;
      pos_ = end_;
      start = 0;
      if (!Fill()) break;
    }
    return {buffer_.data() + start, pos_ - start};
  }

  /// The line (from 1) of the token last returned.
  int64_t Line() const { return token_line_; }

 private:
  static constexpr size_t kBufferSize = 1 << 20;

  // Reads on after end_; false at the end of the file.
  bool Fill() {
    const size_t n = file_.ReadAt(offset_, buffer_.data() + end_, kBufferSize - end_);
    if (n == 0) {
      at_end_ = true;
      return false;
    }
    offset_ += n;
    end_ += n;
    return true;
  }

  InputFile& file_;
  std::vector<char> buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
  uint64_t offset_ = 0;
  bool at_end_ = false;
  int64_t line_ = 1;
  int64_t token_line_ = 1;
};

// A number as written: sign, digits before and after the decimal point or
// comma, and the power of ten of an exponent.
struct Decimal {
  bool negative = false;
  std::string_view whole_digits;
  std::string_view fraction_digits;
  int64_t exponent = 0;
};

std::optional<Decimal> ScanNumber(std::string_view text) {
  Decimal number;
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) number.negative = text[i++] == '-';
  size_t start = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  number.whole_digits = text.substr(start, i - start);
  if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
    start = ++i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    number.fraction_digits = text.substr(start, i - start);
  }
  if (number.whole_digits.empty() && number.fraction_digits.empty()) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative_exponent = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative_exponent = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
      // Beyond a billion the exponent only decides between 0 and too large.
      number.exponent = std::min<int64_t>(number.exponent * 10 + (text[i] - '0'), 1'000'000'000);
    }
    if (negative_exponent) number.exponent = -number.exponent;
  }
  if (i != text.size()) return std::nullopt;
  return number;
}

enum class Whole { kYes, kFraction, kTooLarge };

// The whole number `number` is, exactly, when it is one and fits 64 bits.
Whole WholeValue(const Decimal& number, int64_t* value) {
  const std::string_view a = number.whole_digits;
  const std::string_view b = number.fraction_digits;
  const int64_t digits = static_cast<int64_t>(a.size() + b.size());
  auto digit = [&](int64_t k) {
    return k < static_cast<int64_t>(a.size()) ? a[k] : b[k - a.size()];
  };
  // The digits from `used` on stand after the decimal point once the exponent
  // is applied; they must all be zero.
  const int64_t used =
      std::clamp<int64_t>(static_cast<int64_t>(a.size()) + number.exponent, 0, digits);
  for (int64_t k = used; k < digits; ++k) {
    if (digit(k) != '0') return Whole::kFraction;
  }
  const uint64_t limit = number.negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t magnitude = 0;
  for (int64_t k = 0; k < used; ++k) {
    const unsigned d = static_cast<unsigned>(digit(k) - '0');
    if (magnitude > (limit - d) / 10) return Whole::kTooLarge;
    magnitude = magnitude * 10 + d;
  }
  for (int64_t k = static_cast<int64_t>(a.size()) + number.exponent - digits;
       k > 0 && magnitude != 0; --k) {
    if (magnitude > limit / 10) return Whole::kTooLarge;
    magnitude *= 10;
  }
  *value = number.negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return Whole::kYes;
}

// The value of a scanned number as the nearest double; infinite beyond.
double DoubleValue(std::string_view text) {
  std::string plain(text);
  if (!plain.empty() && plain[0] == '+') plain.erase(0, 1);
  std::replace(plain.begin(), plain.end(), ',', '.');
  double value = 0;
  const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  if (error == std::errc::result_out_of_range) {
    return plain[0] == '-' ? -std::numeric_limits<double>::infinity()
                           : std::numeric_limits<double>::infinity();
  }
  return value;
}

// A token fit to show in a message: printable ASCII, at most 24 characters.
std::string Shown(std::string_view text) {
  constexpr size_t kLongest = 24;
  std::string shown;
  for (size_t i = 0; i < std::min(text.size(), kLongest); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    shown += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  }
  if (text.size() > kLongest) shown += "...";
  return shown;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// The header entries, one slot each; xllcenter and yllcenter share theirs
// with the corner.
enum Entry { kNcols, kNrows, kXll, kYll, kCellsize, kNodata, kEntries };
constexpr std::array<const char*, kEntries> kEntryNames = {"ncols",     "nrows",    "xllcorner",
                                                           "yllcorner", "cellsize", "nodata_value"};

struct HeaderEntry {
  bool present = false;
  std::string key;    // as written
  std::string value;  // as written
  int64_t line = 0;
};

std::optional<Entry> EntryOf(const std::string& lower_key, bool* centre) {
  *centre = lower_key == "xllcenter" || lower_key == "yllcenter";
  if (lower_key == "xllcenter") return kXll;
  if (lower_key == "yllcenter") return kYll;
  for (int e = 0; e < kEntries; ++e) {
    if (lower_key == kEntryNames[e]) return static_cast<Entry>(e);
  }
  return std::nullopt;
}

// Raised inside the reader with the message, and returned by it.
struct GridFault {
  std::string message;
};

class GridReader {
 public:
  GridReader(const std::string& path, TokenReader& tokens) : path_(path), tokens_(tokens) {}

  CatchmentGrid Read(GridKind kind) {
    const std::string first_value = ReadHeader();
    CheckGeometry(kind);
    return CatchmentGrid(kind, ReadValues(kind, first_value));
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw GridFault{"Einzugsgebiete " + what + " - " + path_};
  }
  [[noreturn]] void FailNumber(int64_t line, std::string_view text) const {
    Fail("mit ungültiger Zahl in Zeile " + std::to_string(line) + " (" + Shown(text) + ")");
  }
  [[noreturn]] void Mismatch(const HeaderEntry& entry) const {
    Fail("passen nicht zum Ergebnisraster (" + Shown(entry.key) + " " + Shown(entry.value) + ")");
  }

  // Reads the header entries; returns the first value after them.
  std::string ReadHeader() {
    std::string_view token = tokens_.Next();
    if (token.substr(0, 3) == "\xEF\xBB\xBF") token.remove_prefix(3);  // a UTF-8 mark
    bool first = true;
    while (!token.empty() && IsLetter(token[0])) {
      const std::string key(token);
      bool centre = false;
      const std::optional<Entry> entry = EntryOf(Lower(key), &centre);
      if (!entry) {
        if (first) Fail("sind kein ESRI-ASCII-Raster");
        Fail("mit unbekanntem Kopfeintrag (" + Shown(key) + ")");
      }
      HeaderEntry& slot = entries_[*entry];
      if (slot.present) Fail("mit doppeltem Kopfeintrag (" + Shown(key) + ")");
      token = tokens_.Next();
      if (token.empty()) Fail("sind kein ESRI-ASCII-Raster");
      slot = {true, key, std::string(token), tokens_.Line()};
      if (*entry == kXll) x_centre_ = centre;
      if (*entry == kYll) y_centre_ = centre;
      first = false;
      token = tokens_.Next();
    }
    if (first) Fail("sind kein ESRI-ASCII-Raster");
    for (int e = 0; e < kEntries; ++e) {
      if (e != kNodata && !entries_[e].present)
        Fail("ohne Kopfeintrag (" + std::string(kEntryNames[e]) + ")");
    }
    for (const HeaderEntry& entry : entries_) {
      if (entry.present && !ScanNumber(entry.value)) FailNumber(entry.line, entry.value);
    }
    return std::string(token);
  }

  // The whole number of a header entry, or nothing when it is none.
  std::optional<int64_t> WholeEntry(Entry e) const {
    int64_t value = 0;
    if (WholeValue(*ScanNumber(entries_[e].value), &value) != Whole::kYes) return std::nullopt;
    return value;
  }

  void CheckGeometry(GridKind kind) {
    const GridGeometry g = GeometryOf(kind);
    if (WholeEntry(kNcols) != g.ncols) Mismatch(entries_[kNcols]);
    if (WholeEntry(kNrows) != g.nrows) Mismatch(entries_[kNrows]);
    // A corner or centre that differs by more than rounding in the last
    // digits the GIS tools write is another grid.
    constexpr double kTolerance = 1e-6;
    auto near = [&](Entry e, double expected) {
      return std::fabs(DoubleValue(entries_[e].value) - expected) <= kTolerance;
    };
    if (!near(kXll, g.xllcorner + (x_centre_ ? g.cellsize / 2 : 0))) Mismatch(entries_[kXll]);
    if (!near(kYll, g.yllcorner + (y_centre_ ? g.cellsize / 2 : 0))) Mismatch(entries_[kYll]);
    if (!near(kCellsize, g.cellsize)) Mismatch(entries_[kCellsize]);
    if (entries_[kNodata].present) {
      int64_t value = 0;
      const std::string& text = entries_[kNodata].value;
      if (WholeValue(*ScanNumber(text), &value) == Whole::kYes) {
        nodata_whole_ = value;
      } else {
        nodata_other_ = DoubleValue(text);
      }
    }
  }

  // The catchment of one value: its ID, 0 for none.
  int64_t CellId(std::string_view text) const {
    int64_t id = 0;
    // Most values are short whole numbers: read them at once.
    size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() > i && text.size() - i <= 18) {
      int64_t magnitude = 0;
      while (i < text.size() && IsDigit(text[i])) magnitude = magnitude * 10 + (text[i++] - '0');
      if (i == text.size()) {
        id = text[0] == '-' ? -magnitude : magnitude;
        return nodata_whole_ == id ? 0 : id;
      }
    }
    const std::optional<Decimal> number = ScanNumber(text);
    if (!number) FailNumber(tokens_.Line(), text);
    const Whole whole = WholeValue(*number, &id);
    if (whole == Whole::kYes) return nodata_whole_ == id ? 0 : id;
    if (nodata_other_ && DoubleValue(text) == *nodata_other_) return 0;
    if (whole == Whole::kFraction) {
      Fail("mit nicht ganzzahligem Wert in Zeile " + std::to_string(tokens_.Line()) + " (" +
           Shown(text) + ")");
    }
    Fail("mit zu großer Zahl in Zeile " + std::to_string(tokens_.Line()) + " (" + Shown(text) +
         ")");
  }

  // The IDs in storage order: the file's rows run from north to south, so
  // its first row is the grid's last.
  std::vector<int64_t> ReadValues(GridKind kind, const std::string& first_value) {
    const GridShape shape = ShapeOf(kind);
    const size_t cells = shape.Cells();
    const size_t cols = static_cast<size_t>(shape.cols);
    std::vector<int64_t> ids(cells, 0);
    size_t count = 0;
    size_t row_start = (static_cast<size_t>(shape.rows) - 1) * cols;
    size_t col = 0;
    auto store = [&](std::string_view text) {
      if (count == cells) Fail("mit zu vielen Werten (mehr als " + std::to_string(cells) + ")");
      ids[row_start + col] = CellId(text);
      ++count;
      if (++col == cols) {
        col = 0;
        row_start -= cols;  // wraps after the last row, which is never used
      }
    };
    if (!first_value.empty()) store(first_value);  // its line is still the reader's
    for (std::string_view text = tokens_.Next(); !text.empty(); text = tokens_.Next()) store(text);
    if (count < cells) {
      Fail("mit zu wenigen Werten (" + std::to_string(count) + " statt " + std::to_string(cells) +
           ")");
    }
    return ids;
  }

  const std::string& path_;
  TokenReader& tokens_;
  std::array<HeaderEntry, kEntries> entries_;
  bool x_centre_ = false;
  bool y_centre_ = false;
  std::optional<int64_t> nodata_whole_;
  std::optional<double> nodata_other_;
};

// The reason of an I/O error without the path that some texts end in.
std::string Reason(const EInOutError& error, const std::string& path) {
  std::string text = error.what();
  const std::string tail = " - " + path;
  if (text.size() >= tail.size() &&
      text.compare(text.size() - tail.size(), tail.size(), tail) == 0) {
    text.resize(text.size() - tail.size());
  }
  return text;
}

}  // namespace

CatchmentGridOrError ReadCatchmentGrid(FileSystem& fs, const std::string& path, GridKind kind) {
  try {
    CheckPathLength(path);
    const std::unique_ptr<InputFile> file = fs.OpenRead(path);
    TokenReader tokens(*file);
    GridReader reader(path, tokens);
    return {reader.Read(kind), {}};
  } catch (const GridFault& fault) {
    return {std::nullopt, fault.message};
  } catch (const EInOutError& error) {
    return {std::nullopt, "Einzugsgebiete nicht lesbar (" + Reason(error, path) + ") - " + path};
  }
}

// ---------------------------------------------------------------------------
// The table.

const char kCatchmentTableHeader[] = "date,catchment,cells,valid_cells,mean_mm,min_mm,max_mm\n";

namespace {

// `hundredths` (0.01 mm) rounded half away from zero, as mm with two decimals.
std::string HundredthsText(long double hundredths) {
  // Whole hundredths must fit 64 bits; a value that is not a number fails too.
  if (!(std::fabs(hundredths) < 9.2e18L)) throw EInvalidOp();
  const long long rounded = std::llroundl(hundredths);
  const unsigned long long magnitude = rounded < 0 ? 0ULL - static_cast<unsigned long long>(rounded)
                                                   : static_cast<unsigned long long>(rounded);
  std::string text = rounded < 0 ? "-" : "";
  text += std::to_string(magnitude / 100);
  text += '.';
  text += static_cast<char>('0' + magnitude % 100 / 10);
  text += static_cast<char>('0' + magnitude % 10);
  return text;
}

}  // namespace

std::string MillimetreText(long double tenths) {
  // A double's value times 10 needs at most 4 bits more than its 53: the
  // 64 bits of long double hold it exactly, so only the final step rounds.
  return HundredthsText(tenths * 10);
}

std::string CatchmentRows(CalendarDay event, const CatchmentGrid& catchments,
                          const double* result) {
  struct Sums {
    long double sum = 0;
    int64_t valid = 0;
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
  };
  // A run's cells are summed in registers and then added to its
  // catchment's sums: one store per run, not one per cell.
  std::vector<Sums> sums(catchments.Ids().size());
  for (const CatchmentGrid::Run& run : catchments.Runs()) {
    const double* values = result + run.start;
    Sums part;
    for (uint32_t i = 0; i < run.length; ++i) {
      const double value = values[i];
      // Truncated toward zero, exactly the values from -1 down to above -2
      // write as -1, the value of a masked cell.
      if (value <= -1.0 && value > -2.0) continue;
      ++part.valid;
      part.sum += value;
      part.min = std::min(part.min, value);
      part.max = std::max(part.max, value);
    }
    Sums& s = sums[run.slot];
    s.valid += part.valid;
    s.sum += part.sum;
    s.min = std::min(s.min, part.min);
    s.max = std::max(s.max, part.max);
  }
  const std::string date = IsoDate(event);
  std::string rows;
  rows.reserve(catchments.Ids().size() * 64);
  for (size_t i = 0; i < catchments.Ids().size(); ++i) {
    const Sums& s = sums[i];
    rows += date;
    rows += ',';
    rows += std::to_string(catchments.Ids()[i]);
    rows += ',';
    rows += std::to_string(catchments.CellCounts()[i]);
    rows += ',';
    rows += std::to_string(s.valid);
    if (s.valid == 0) {
      rows += ",,,\n";
      continue;
    }
    rows += ',';
    rows += HundredthsText(s.sum * 10 / static_cast<long double>(s.valid));
    rows += ',';
    rows += MillimetreText(s.min);
    rows += ',';
    rows += MillimetreText(s.max);
    rows += '\n';
  }
  return rows;
}

std::string CatchmentTableName(const std::string& ZielPfad, CalendarDay first, CalendarDay last,
                               int32_t AnzahlvorTage) {
  const std::string from = DayDigits(first);
  const DateParts a = DecodeDate(first);
  const DateParts b = DecodeDate(last);
  const bool one_day = a.year == b.year && a.month == b.month && a.day == b.day;
  return ZielPfad + "VorRegIdx_" + from + (one_day ? "" : "-" + DayDigits(last)) + "_" +
         std::to_string(AnzahlvorTage) + ".csv";
}

void WriteCatchmentTable(FileSystem& fs, const std::string& name, const std::string& text) {
  CheckPathLength(name);
  const std::unique_ptr<OutputFile> file = fs.CreateResult(name);
  file->Append(text.data(), text.size());
  fs.Commit({file.get()});
}

std::string TableLine(const std::string& name) { return "Ausgabe Einzugsgebiete: " + name; }

}  // namespace tarnwick
