#include "radar/hour_files.h"

#include <exception>
#include <optional>
#include <vector>

namespace tarnwick {
namespace {

struct Hour {
  std::string line;  // the path read, the "Fehler in: " line, or "" when the lookup failed
  std::optional<OpenedHourlyFile> file;
  std::exception_ptr error;
};

// True when the hour's file waits to be unpacked.
bool IsPacked(const Hour& hour) {
  return hour.file && hour.file->compression != Compression::kNone;
}

// Looks up the files of all 24 hours side by side, then opens those found,
// side by side too: the sources of the whole day are known before the
// first is opened.
std::vector<Hour> LookUpHours(HourLookup& lookup, HourlyReader& reader, CalendarDay day) {
  std::vector<Hour> hours(24);
  std::vector<std::unique_ptr<HourSource>> sources(hours.size());
  reader.Pool().Run(hours.size(), [&](size_t n, size_t) {
    Hour& hour = hours[n];
    try {
      FoundHour found = lookup.Find(day, static_cast<int>(n));
      if (!found.source) {
        hour.line = std::move(found.missing_line);
        return;
      }
      hour.line = found.source->Path();
      sources[n] = std::move(found.source);
    } catch (const Exception&) {
      hour.error = std::current_exception();
    }
  });
  reader.Pool().Run(hours.size(), [&](size_t n, size_t) {
    if (!sources[n]) return;
    try {
      hours[n].file = reader.Open(*sources[n]);
    } catch (const Exception&) {
      hours[n].error = std::current_exception();
    }
  });
  return hours;
}

// The end of the batch of hours that starts at `first`: all plain files, at
// most `slots` compressed ones, and nothing after a failed hour.
size_t BatchEnd(const std::vector<Hour>& hours, size_t first, size_t slots) {
  size_t end = first, packed = 0;
  while (end < hours.size()) {
    const bool compressed = IsPacked(hours[end]);
    if (compressed && packed == slots) break;
    packed += compressed;
    if (hours[end++].error) break;  // the run ends at this hour
  }
  return end;
}

}  // namespace

void ReadDayHours(HourLookup& lookup, Console& console, HourlyReader& reader,
                  CalendarDay datumZeitcalc, DaySum& TagesSumme) {
  // The lookups of all hours side by side; then the files in batches: the
  // compressed files of a batch are unpacked side by side, the cells of all
  // its files are read at once, and its lines are printed in hour order, up
  // to and including the line of the first file that fails.
  std::vector<Hour> hours = LookUpHours(lookup, reader, datumZeitcalc);
  for (size_t first = 0; first < hours.size();) {
    const size_t end = BatchEnd(hours, first, reader.UnpackSlots());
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
    for (size_t n = 0; n < shown; ++n) {
      if (!lines[n].empty()) console.WriteLine(lines[n]);
    }
    if (failure) std::rethrow_exception(failure->error);
    if (open_error) std::rethrow_exception(open_error);
    first = end;
  }
}

}  // namespace tarnwick
