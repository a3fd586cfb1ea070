// How dates and times are shown to the user: the locale's short date format
// and a long time format of hours, minutes and seconds, read once at start.
#pragma once

#include <string>

#include "core/calendar_day.h"
#include "core/charset.h"

namespace tarnwick {

struct DateFormats {
  std::string date_pattern = "%d.%m.%Y";  // a strftime pattern
  std::string time_separator = ":";
  bool leading_zero = true;      // hours below 10 in two digits
  bool twelve_hour = false;      // hours 1 to 12 with a designator
  bool designator_first = false; // the designator stands before the time
  std::string am = "AM";
  std::string pm = "PM";

  /// The formats of the current LC_TIME locale, its texts made UTF-8.
  static DateFormats FromLocale(const Charset& charset);

  /// The date of `day` in the short date format.
  std::string FormatDate(CalendarDay day) const;
  /// The time of day of `moment` in the long time format.
  std::string FormatTime(CalendarDay moment) const;
};

/// The current local date and time as a calendar day, to the second.
CalendarDay CurrentLocalTime();

}  // namespace tarnwick
