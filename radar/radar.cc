#include "radar/radar.h"

#include <optional>

#include "radar/archives/hour_archive.h"
#include "radar/day_opener.h"
#include "radar/formats/hourly_reader.h"
#include "radar/lookup/hour_lookup.h"

namespace tarnwick {
struct RadarInput::Parts {
  Parts(FileSystem& fs, const std::string& Pfad, CalendarDay first_day, CalendarDay last_day,
        WorkerPool& pool, GridKind grid, bool count_hours)
      : listings(fs), archives(fs), lookup(fs, Pfad, first_day, last_day, listings, archives),
        reader(pool, grid, count_hours),
        opener([this](CalendarDay day, bool ahead) { return OpenDay(day, !ahead); },
               [this](OpenedDay& day) { PrepareDay(day); }, last_day, kDaysAhead, kBytesAhead) {}

  OpenedDay OpenDay(CalendarDay day, bool on_the_pool);
  void PrepareDay(OpenedDay& day);

  // Days opened ahead at most: their files stay open, their HDF5 hours'
  // chunks (some 100 KiB each) in memory.
  static constexpr size_t kDaysAhead = 3;
  // What the days opened ahead may hold in memory: some 1.5 to 4 MiB a day
  // of HDF5 hours or members of compressed archives (three days ahead), up
  // to 10 MiB a day of the wettest members (one day ahead).
  static constexpr size_t kBytesAhead = 12 << 20;

  FolderListings listings;
  ArchiveShelf archives;
  HourLookup lookup;
  HourlyReader reader;
  DayOpener opener;  // last, so that its thread ends before the rest goes
};

RadarInput::RadarInput(FileSystem& fs, const std::string& Pfad, CalendarDay first_day,
                       CalendarDay last_day, WorkerPool& pool, GridKind grid, bool count_hours)
    : parts_(std::make_unique<Parts>(fs, Pfad, first_day, last_day, pool, grid, count_hours)) {}

RadarInput::~RadarInput() = default;

// Looks up the files of all 24 hours, then opens those found: the sources
// of the whole day are known before the first is opened. On the pool the
// hours go side by side; ahead of the day, on a thread of its own, one after
// the other.
OpenedDay RadarInput::Parts::OpenDay(CalendarDay day, bool on_the_pool) {
  OpenedDay opened{day, std::vector<OpenedHour>(24), nullptr};
  std::vector<OpenedHour>& hours = opened.hours;
  std::vector<std::unique_ptr<HourSource>> sources(hours.size());
  const auto each_hour = [&](const std::function<void(size_t)>& step) {
    if (on_the_pool) {
      reader.Pool().Run(hours.size(), [&](size_t n, size_t) { step(n); });
    } else {
      for (size_t n = 0; n < hours.size(); ++n) step(n);
    }
  };
  each_hour([&](size_t n) {
    OpenedHour& hour = hours[n];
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
  each_hour([&](size_t n) {
    if (!sources[n]) return;
    try {
      hours[n].file = reader.Open(*sources[n]);
    } catch (const Exception&) {
      hours[n].error = std::current_exception();
    }
  });
  return opened;
}

void RadarInput::Parts::PrepareDay(OpenedDay& day) {
  for (OpenedHour& hour : day.hours) {
    if (!hour.file) continue;
    try {
      reader.Prepare(*hour.file);
    } catch (const Exception&) {
      hour.file.reset();
      hour.error = std::current_exception();
    }
  }
}

DayHours RadarInput::ReadDayHours(CalendarDay datumZeitcalc, DaySum& TagesSumme) {
  Parts& parts = *parts_;
  OpenedDay opened = parts.opener.Take(datumZeitcalc);
  // The files read where they lie are added in tiles, all at once; those
  // that wait to be loaded (unpacked, decoded) are each added as soon as
  // they are loaded. The lines go up to and including the line of the
  // first hour that fails.
  std::vector<OpenedHour>& hours = opened.hours;
  HourlyReader& reader = parts.reader;
  std::vector<OpenedHourlyFile> tiled, loaded;
  std::vector<size_t> hour_of_tiled, hour_of_loaded;
  std::vector<bool> read(hours.size());
  for (size_t h = 0; h < hours.size(); ++h) {
    if (!hours[h].file) continue;
    read[h] = true;
    std::vector<OpenedHourlyFile>& files = hours[h].file->waits_for_load ? loaded : tiled;
    (&files == &loaded ? hour_of_loaded : hour_of_tiled).push_back(h);
    files.push_back(std::move(*hours[h].file));
  }
  const auto note = [&](const std::optional<FileFailure>& failure, const std::vector<size_t>& hour_of) {
    if (failure && !hours[hour_of[failure->index]].error) hours[hour_of[failure->index]].error = failure->error;
  };
  note(reader.AddFiles(tiled, TagesSumme), hour_of_tiled);
  note(reader.LoadAndAddFiles(loaded, TagesSumme), hour_of_loaded);
  DayHours day;
  for (size_t h = 0; h < hours.size(); ++h) {
    if (!hours[h].line.empty()) day.lines.push_back(hours[h].line);
    if (hours[h].error) {
      day.error = hours[h].error;
      break;
    }
    day.hours_read += read[h];
  }
  return day;
}

}  // namespace tarnwick
