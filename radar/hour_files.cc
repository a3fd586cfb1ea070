#include "radar/hour_files.h"

#include <exception>
#include <optional>
#include <vector>

#include "core/short_text.h"

namespace tarnwick {

std::string DayDirectory(const std::string& Pfad, CalendarDay day) {
  const DateParts date = DecodeDate(day);
  const std::string s_Jahr = ShortText(std::to_string(date.year), 4);
  const std::string s_Monat = TwoDigitText(date.month);
  return Pfad + s_Jahr + "/" + s_Monat + "/";
}

std::string DayFilePrefix(CalendarDay day) {
  const DateParts date = DecodeDate(day);
  return "raa01-rw_10000-" + YearDigits34(date.year) + TwoDigitText(date.month) +
         TwoDigitText(date.day);
}

std::string HourFilePath(const std::string& Pfad, CalendarDay day, int hour,
                         const char* minute) {
  return DayDirectory(Pfad, day) + DayFilePrefix(day) + TwoDigitText(hour) + minute +
         "-dwd---bin";
}

namespace {

// The names tried for an hour, in order: the plain files with the minute 50
// and 45, then the same names gzip- and bzip2-compressed.
constexpr const char* kCandidates[][2] = {
    {"50", ""}, {"45", ""}, {"50", ".gz"}, {"45", ".gz"}, {"50", ".bz2"}, {"45", ".bz2"},
};
// Compressed files held unpacked in memory at once; this bounds the memory
// of a run over a compressed archive.
constexpr size_t kUnpackedAtOnce = HourlyReader::kUnpackSlots;

struct Hour {
  std::string line;  // the path read, or the "Fehler in: " line
  std::optional<OpenedHourlyFile> file;
  std::exception_ptr error;
};

// True when the hour's file waits to be unpacked.
bool IsPacked(const Hour& hour) {
  return hour.file && hour.file->compression != Compression::kNone;
}

// Looks up the files of all 24 hours side by side and opens those found.
std::vector<Hour> LookUpHours(FileSystem& fs, HourlyReader& reader, const std::string& day_stem) {
  std::vector<Hour> hours(24);
  reader.Pool().Run(hours.size(), [&](size_t n, size_t) {
    Hour& hour = hours[n];
    const std::string stem = day_stem + TwoDigitText(static_cast<int64_t>(n));
    for (const auto& [minute, suffix] : kCandidates) {
      const std::string DateiName = stem + minute + "-dwd---bin" + suffix;
      if (!fs.FileExists(DateiName)) continue;
      hour.line = DateiName;
      try {
        hour.file = reader.Open(fs, DateiName);
      } catch (const Exception&) {
        hour.error = std::current_exception();
      }
      return;
    }
    hour.line = "Fehler in: " + stem + "45-dwd---bin";
  });
  return hours;
}

// The end of the batch of hours that starts at `first`: all plain files, at
// most kUnpackedAtOnce compressed ones, and nothing after a failed hour.
size_t BatchEnd(const std::vector<Hour>& hours, size_t first) {
  size_t end = first, packed = 0;
  while (end < hours.size()) {
    const bool compressed = IsPacked(hours[end]);
    if (compressed && packed == kUnpackedAtOnce) break;
    packed += compressed;
    if (hours[end++].error) break;  // the run ends at this hour
  }
  return end;
}

}  // namespace

void ReadDayHours(FileSystem& fs, Console& console, HourlyReader& reader,
                  const std::string& Pfad, CalendarDay datumZeitcalc, DaySum& TagesSumme) {
  const std::string DatenPfad = DayDirectory(Pfad, datumZeitcalc);
  const std::string DateiName_1 = DayFilePrefix(datumZeitcalc);
  // The lookups of all hours side by side; then the files in batches: the
  // compressed files of a batch are unpacked side by side, the cells of all
  // its files are read at once, and its lines are printed in hour order, up
  // to and including the line of the first file that fails.
  std::vector<Hour> hours = LookUpHours(fs, reader, DatenPfad + DateiName_1);
  for (size_t first = 0; first < hours.size();) {
    const size_t end = BatchEnd(hours, first);
    std::vector<size_t> slots(end - first);  // the n-th compressed file of the batch uses slot n
    size_t packed = 0;
    for (size_t h = first; h < end; ++h) {
      if (IsPacked(hours[h])) slots[h - first] = packed++;
    }
    if (packed > 0) {
      reader.Pool().Run(end - first, [&](size_t n, size_t) {
        Hour& hour = hours[first + n];
        if (!IsPacked(hour)) return;
        try {
          reader.Unpack(*hour.file, slots[n]);
        } catch (const Exception&) {
          hour.file.reset();
          hour.error = std::current_exception();
        }
      });
    }
    std::vector<std::string> lines;
    std::vector<OpenedHourlyFile> files;
    std::vector<size_t> line_of_file;
    std::exception_ptr open_error;
    for (size_t h = first; h < end; ++h) {
      lines.push_back(hours[h].line);
      if (hours[h].error) {
        open_error = hours[h].error;
        break;
      }
      if (hours[h].file) {
        files.push_back(std::move(*hours[h].file));
        hours[h].file.reset();
        line_of_file.push_back(lines.size() - 1);
      }
    }
    const std::optional<FileFailure> failure = reader.AddFiles(files, TagesSumme);
    const size_t shown = failure ? line_of_file[failure->index] + 1 : lines.size();
    for (size_t n = 0; n < shown; ++n) console.WriteLine(lines[n]);
    if (failure) std::rethrow_exception(failure->error);
    if (open_error) std::rethrow_exception(open_error);
    first = end;
  }
}

}  // namespace tarnwick
