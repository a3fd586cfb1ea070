// The hourly files of one day. They lie below the root directory that the
// user typed, one directory per year and one per month:
//   <root><year>/<month>/raa01-rw_10000-<yy><month><day><hour><minute>-dwd---bin
// with the minute 50 tried first and 45 second.
#pragma once

#include <string>

#include "core/calendar_day.h"
#include "core/console.h"
#include "core/file_system.h"
#include "core/grid.h"
#include "radar/radar_file.h"

namespace tarnwick {

/// The directory of the day's month below `Pfad` (nothing is put between
/// `Pfad` and the year).
std::string DayDirectory(const std::string& Pfad, CalendarDay day);
/// The part of the file names that is the same for all hours of the day.
std::string DayFilePrefix(CalendarDay day);
/// The full path of the file of `hour` (0..23) with the minute "50" or "45".
std::string HourFilePath(const std::string& Pfad, CalendarDay day, int hour,
                         const char* minute);

/// Reads the hourly files of `datumZeitcalc` into `TagesSumme`: prints the
/// path of every file found and reads it, and prints "Fehler in: " and the
/// minute-45 path for an hour without a file. Throws what the reader throws.
void ReadDayHours(FileSystem& fs, Console& console, HourlyReader& reader,
                  const std::string& Pfad, CalendarDay datumZeitcalc, DaySum& TagesSumme);

}  // namespace tarnwick
