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

void ReadDayHours(FileSystem& fs, Console& console, HourlyReader& reader,
                  const std::string& Pfad, CalendarDay datumZeitcalc, DaySum& TagesSumme) {
  const std::string DatenPfad = DayDirectory(Pfad, datumZeitcalc);
  const std::string DateiName_1 = DayFilePrefix(datumZeitcalc);
  // First the lookups and the headers of all hours, side by side, then the
  // cells of all files at once, then the lines, in hour order: up to and
  // including the line of the first file that fails.
  struct Hour {
    std::string line;
    std::optional<OpenedHourlyFile> file;
    std::exception_ptr error;
  };
  std::vector<Hour> hours(24);
  reader.Pool().Run(24, [&](size_t i_Stunde, size_t) {
    Hour& hour = hours[i_Stunde];
    const std::string s_Stunde = TwoDigitText(static_cast<int64_t>(i_Stunde));
    std::string DateiName = DatenPfad + DateiName_1 + s_Stunde + "50-dwd---bin";
    if (!fs.FileExists(DateiName)) {
      DateiName = DatenPfad + DateiName_1 + s_Stunde + "45-dwd---bin";
      if (!fs.FileExists(DateiName)) {
        hour.line = "Fehler in: " + DateiName;
        return;
      }
    }
    hour.line = DateiName;
    try {
      hour.file = reader.Open(fs, DateiName);
    } catch (const Exception&) {
      hour.error = std::current_exception();
    }
  });
  std::vector<std::string> lines;
  std::vector<OpenedHourlyFile> files;
  std::vector<size_t> line_of_file;
  std::exception_ptr open_error;
  for (Hour& hour : hours) {
    lines.push_back(hour.line);
    if (hour.error) {
      open_error = hour.error;
      break;
    }
    if (hour.file) {
      files.push_back(std::move(*hour.file));
      line_of_file.push_back(lines.size() - 1);
    }
  }
  const std::optional<FileFailure> failure = reader.AddFiles(files, TagesSumme);
  const size_t shown = failure ? line_of_file[failure->index] + 1 : lines.size();
  for (size_t n = 0; n < shown; ++n) console.WriteLine(lines[n]);
  if (failure) std::rethrow_exception(failure->error);
  if (open_error) std::rethrow_exception(open_error);
}

}  // namespace tarnwick
