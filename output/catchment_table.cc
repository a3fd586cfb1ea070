#include "output/catchment_table.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "core/exceptions.h"
#include "core/path.h"
#include "core/short_text.h"

namespace tarnwick {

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
