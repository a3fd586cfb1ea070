#include "app/date_formats.h"

#include <windows.h>

#include "core/short_text.h"

namespace tarnwick {
namespace {

std::string LocaleText(LCTYPE type, const char* fallback) {
  wchar_t wide[128];
  const int n = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, wide, 128);
  if (n <= 1) return fallback;
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, n - 1, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, n - 1, text.data(), bytes, nullptr, nullptr);
  return text;
}

// A Windows date pattern (d, dd, M, MM, y, yy, yyyy, 'quoted text') in the
// conversions that FormatDate() knows: %d and %#d for the day with and
// without a leading zero, %m and %#m for the month, %Y, %y and %#y for the
// year. Names of days and months are shown as numbers.
std::string ConvertPattern(const std::string& pattern) {
  std::string out;
  for (size_t i = 0; i < pattern.size();) {
    const char c = pattern[i];
    size_t run = 1;
    while (i + run < pattern.size() && pattern[i + run] == c) ++run;
    if (c == '\'') {
      const size_t end = pattern.find('\'', i + 1);
      const std::string text = pattern.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
      for (char t : text) out += t == '%' ? std::string("%%") : std::string(1, t);
      i = end == std::string::npos ? pattern.size() : end + 1;
      continue;
    }
    if (c == 'd') {
      out += run == 1 ? "%#d" : "%d";
    } else if (c == 'M') {
      out += run == 1 ? "%#m" : "%m";
    } else if (c == 'y') {
      out += run == 1 ? "%#y" : run == 2 ? "%y" : "%Y";
    } else if (c == 'g') {
      // The era is left out.
    } else {
      for (size_t k = 0; k < run; ++k) out += c == '%' ? std::string("%%") : std::string(1, c);
    }
    i += run;
  }
  return out;
}

}  // namespace

DateFormats DateFormats::FromLocale(const Charset&) {
  DateFormats formats;
  formats.date_pattern = ConvertPattern(LocaleText(LOCALE_SSHORTDATE, "dd.MM.yyyy"));
  formats.time_separator = LocaleText(LOCALE_STIME, ":");
  formats.leading_zero = LocaleText(LOCALE_ITLZERO, "1") == "1";
  formats.twelve_hour = LocaleText(LOCALE_ITIME, "1") == "0";
  formats.designator_first = LocaleText(LOCALE_ITIMEMARKPOSN, "0") == "1";
  formats.am = LocaleText(LOCALE_S1159, "AM");
  formats.pm = LocaleText(LOCALE_S2359, "PM");
  return formats;
}

std::string DateFormats::FormatDate(CalendarDay day) const {
  // Formatted here, not by the system, whose calls refuse years before 1601.
  const DateParts date = DecodeDate(day);
  std::string text;
  for (size_t i = 0; i < date_pattern.size(); ++i) {
    if (date_pattern[i] != '%' || i + 1 == date_pattern.size()) {
      text += date_pattern[i];
      continue;
    }
    bool bare = date_pattern[i + 1] == '#';
    if (bare) ++i;
    if (i + 1 == date_pattern.size()) break;
    const char conversion = date_pattern[++i];
    switch (conversion) {
      case 'd':
        text += bare ? std::to_string(date.day) : TwoDigitText(date.day);
        break;
      case 'm':
        text += bare ? std::to_string(date.month) : TwoDigitText(date.month);
        break;
      case 'y':
        text += bare ? std::to_string(date.year % 100) : TwoDigitText(date.year % 100);
        break;
      case 'Y': {
        const std::string year = std::to_string(date.year);
        text += std::string(year.size() < 4 ? 4 - year.size() : 0, '0') + year;
        break;
      }
      default:
        text += conversion;  // "%%" and anything unknown
    }
  }
  return text;
}

CalendarDay CurrentLocalTime() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return EncodeDate(now.wYear, now.wMonth, now.wDay) +
         (now.wHour * 3600 + now.wMinute * 60 + now.wSecond) / 86400.0;
}

}  // namespace tarnwick
