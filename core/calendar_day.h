// The calendar day: a date held as a double count of days since 30 December
// 1899 (day 0), the fraction being the time of day. Dates follow the
// Gregorian calendar extended backwards, valid for the years 1 to 9999.
#pragma once

#include <cstdint>

namespace tarnwick {

using CalendarDay = double;

struct DateParts {
  int64_t year;  // may exceed 9999 for days far in the future
  int month;
  int day;
};

/// True when y-m-d is a date of the years 1 to 9999.
bool IsValidDate(int64_t year, int64_t month, int64_t day);

/// The calendar day of y-m-d. Throws EConvertError if the date is invalid.
CalendarDay EncodeDate(int64_t year, int64_t month, int64_t day);

/// Year, month and day of the whole-day part of `date`; a day before
/// 1 January of the year 1 decodes as 0/0/0.
DateParts DecodeDate(CalendarDay date);

/// The ISO 8601 week number (1 to 53) of `date`. Throws EConvertError for a
/// day before 1 January of the year 1.
int IsoWeekNumber(CalendarDay date);

}  // namespace tarnwick
