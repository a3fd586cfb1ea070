#include "radar/hour_files.h"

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
  for (int i_Stunde = 0; i_Stunde < 24; ++i_Stunde) {
    const std::string s_Stunde = TwoDigitText(i_Stunde);
    std::string DateiName = DatenPfad + DateiName_1 + s_Stunde + "50-dwd---bin";
    if (!fs.FileExists(DateiName)) {
      DateiName = DatenPfad + DateiName_1 + s_Stunde + "45-dwd---bin";
      if (!fs.FileExists(DateiName)) {
        console.WriteLine("Fehler in: " + DateiName);
        continue;
      }
    }
    console.WriteLine(DateiName);
    reader.AddHourlyFile(fs, DateiName, TagesSumme);
  }
}

}  // namespace tarnwick
