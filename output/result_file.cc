#include "output/result_file.h"

#include <charconv>
#include <cstring>
#include <memory>

#include "core/float_checks.h"
#include "core/short_text.h"
#include "radar/radar_file.h"

namespace tarnwick {
namespace {

// The lower-left corner of the RADOLAN grid in its polar stereographic plane,
// in kilometres, with a decimal comma; the texts do not follow the locale.
constexpr size_t kHeaderLength = 93;
// The values go out in pieces of this size; the longest value is 21 bytes.
constexpr size_t kWriteBuffer = 1 << 20;
constexpr size_t kLongestValue = 21;

}  // namespace

const char kResultHeader[] =
    "NCOLS 900\r\n"
    "NROWS 900\r\n"
    "XLLCORNER -523,4622\r\n"
    "YLLCORNER -4658,645\r\n"
    "CELLSIZE 1\r\n"
    "NODATA_VALUE -1\r\n";
static_assert(sizeof kResultHeader - 1 == kHeaderLength);

std::string ResultFileName(const std::string& ZielPfad, CalendarDay datumZeitaktuell,
                           CalendarDay datumZeitcalc, int32_t AnzahlvorTage) {
  const DateParts event = DecodeDate(datumZeitaktuell);
  const std::string s_Monat = TwoDigitText(event.month);
  const std::string s_Tag = TwoDigitText(event.day);
  return ZielPfad + "VorRegIdx_" + YearDigits34(DecodeDate(datumZeitcalc).year) + s_Monat +
         s_Tag + "_" + std::to_string(AnzahlvorTage) + ".asc";
}

char* FormatCell(double value, char* out) {
  const int64_t whole = TruncToInt64(value);
  out = std::to_chars(out, out + kLongestValue, whole).ptr;
  *out++ = ' ';
  return out;
}

void WriteResultFile(FileSystem& fs, Console& console, const std::string& ZielPfad,
                     CalendarDay datumZeitaktuell, CalendarDay datumZeitcalc,
                     int32_t AnzahlvorTage, const IndexGrid& VorRegIdx) {
  const std::string NameDatei =
      ResultFileName(ZielPfad, datumZeitaktuell, datumZeitcalc, AnzahlvorTage);
  console.WriteLine("Ausgabe Vorregenindex: " + NameDatei);
  if (CharacterCount(NameDatei) > kMaxPathLength) {
    throw EInOutError(io_code::kPathNotFound, NameDatei);
  }
  const std::unique_ptr<OutputFile> fi = fs.CreateResult(NameDatei);
  fi->Append(kResultHeader, kHeaderLength);
  const std::unique_ptr<char[]> buffer(new char[kWriteBuffer]);
  char* out = buffer.get();
  char* const flush_at = buffer.get() + kWriteBuffer - kLongestValue;
  for (int y = kGridSize; y >= 1; --y) {
    const double* row = &VorRegIdx(1, y);
    for (int x = 0; x < kGridSize; ++x) {
      out = FormatCell(row[x], out);
      if (out >= flush_at) {
        fi->Append(buffer.get(), out - buffer.get());
        out = buffer.get();
      }
    }
  }
  fi->Append(buffer.get(), out - buffer.get());
  fi->Commit();
}

}  // namespace tarnwick
