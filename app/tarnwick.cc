#include "app/tarnwick.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <new>

#include "app/command_line.h"
#include "app/dialogue.h"
#include "app/library_versions.h"
#include "app/progress.h"
#include "app/run.h"
#include "core/console.h"
#include "core/exceptions.h"
#include "core/platform.h"
#include "core/short_text.h"
#include "core/worker_pool.h"
#include "index/accumulate_index.h"
#include "output/catchment_grid_reader.h"
#include "output/catchment_table.h"
#include "output/netcdf_record.h"
#include "output/result_file.h"
#include "radar/radar.h"

namespace tarnwick {
namespace {

double SecondsNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The title of an event's quick-look picture: its date and method.
std::string PictureTitle(const Run& run, CalendarDay event) {
  const DateParts date = DecodeDate(event);
  std::string title = "Vorregenindex " + TwoDigitText(date.day) + "." + TwoDigitText(date.month) +
                      "." + std::to_string(date.year) + ", Methode " + std::to_string(run.Methode);
  if (run.Methode == kVN30.Methode) return title + " (VN30)";
  if (run.Methode == kVN21.Methode) return title + " (VN21)";
  char k[32];
  const char* const end = std::to_chars(k, k + sizeof k, run.Konstante_k).ptr;
  return title + " (" + std::to_string(run.AnzahlvorTage) + " Tage, k=" +
         std::string(k, static_cast<size_t>(end - k)) + ")";
}

// When and with which options the run was started, for the record's history.
std::string History(const Run& run) {
  using namespace std::chrono;
  const auto now = floor<seconds>(system_clock::now());
  const year_month_day date{floor<days>(now)};
  const hh_mm_ss time{now - floor<days>(now)};
  return IsoDate(EncodeDate(static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                            static_cast<unsigned>(date.day()))) +
         "T" + TwoDigitText(time.hours().count()) + ":" + TwoDigitText(time.minutes().count()) + ":" +
         TwoDigitText(time.seconds().count()) + "Z: " + run.command_line;
}

// Reads the days of the run's events, adds up each event's index and writes
// its result. The dialogue shows every hour and announces a result before
// writing it; the command line shows each day's hours once, in day order
// (none with --quiet), and announces a result when it is complete, with
// the files that the options ask for beside it.

void Execute(const Run& run, const CatchmentGrid* catchments, Console& out, Console& err,
             const Seams& seams) {
  if (!run.dialogue) {
    // A scheduled run with a mistyped folder fails before it reads anything.
    seams.fs.CheckDirectory(run.rw_as_typed, false);
    seams.fs.CheckDirectory(run.out_as_typed, true);
  }
  IndexSettings settings{run.Methode, run.AnzahlvorTage, run.Konstante_k};
  settings.count_hours = run.valid_hours || run.min_hours > 0;
  // The pool leaves one CPU of three or more to the threads that open and
  // prepare the days ahead: libhdf5 takes its calls one at a time, so that
  // the HDF5 hours wait for its thread whenever the pool crowds it out.
  WorkerPool pool(seams.threads > 2 ? seams.threads - 1 : seams.threads);
  RadarInput radar(seams.fs, run.Pfad, run.datumZeitvor, run.last_event - 1.0, pool, run.grid,
                   settings.count_hours);
  // The results with the cells of too few hours masked, and the table's rows
  // of the events written.
  const std::unique_ptr<IndexGrid> masked =
      run.min_hours > 0 ? std::make_unique<IndexGrid>(ShapeOf(run.grid)) : nullptr;
  std::string table = kCatchmentTableHeader;
  size_t tabled = 0;
  const std::string record_name =
      NetcdfFileName(run.ZielPfad, run.datumZeitaktuell, run.last_event, run.AnzahlvorTage);
  std::unique_ptr<NetcdfRecord> record;
  if (run.netcdf) {
    record = std::make_unique<NetcdfRecord>(
        seams.fs, record_name,
        NetcdfSettings{run.grid, run.Methode, run.AnzahlvorTage, run.Konstante_k, run.valid_hours,
                       VersionText().front(), History(run)},
        pool);
  }
  std::unique_ptr<ProgressDisplay> progress;
  if (!run.dialogue && seams.progress != nullptr) {
    progress = std::make_unique<ProgressDisplay>(
        *seams.progress, DayReads(settings, run.datumZeitaktuell, run.last_event),
        static_cast<uint64_t>(run.last_event - run.datumZeitaktuell) + 1, SecondsNow,
        seams.progress_columns);
  }
  const bool show_hours = run.dialogue || !run.quiet;
  // A day read again (a window too large to keep) is not shown again.
  CalendarDay shown_until = run.datumZeitvor - 1.0;
  std::map<CalendarDay, int> hours_read;  // by day
  const DayReader read_day = [&](CalendarDay day, DaySum& TagesSumme) {
    const DayHours hours = radar.ReadDayHours(day, TagesSumme);
    hours_read[day] = hours.hours_read;
    // The line stays while nothing else is printed: --quiet shows it day by day.
    if (show_hours && day > shown_until && !hours.lines.empty()) {
      if (progress) progress->Clear();
      for (const std::string& line : hours.lines) out.WriteLine(line);
    }
    shown_until = std::max(shown_until, day);
    if (!run.dialogue) out.Flush();
    if (hours.error) std::rethrow_exception(hours.error);
    if (progress) progress->DayRead();
  };
  const EventSink write_result = [&](CalendarDay event, CalendarDay datumZeitcalc,
                                     const IndexGrid& VorRegIdx, const HoursGrid* hours) {
    const std::string NameDatei =
        ResultFileName(run.ZielPfad, event, datumZeitcalc, run.AnzahlvorTage);
    if (run.dialogue) {
      out.WriteLine(ResultLine(NameDatei));
      const StopSignals::Hold hold(seams.stop);
      WriteResultFile(seams.fs, NameDatei, run.grid, VorRegIdx, pool);
      return;
    }
    // An unattended run says what its result lacks: a grid of no file at
    // all is no result.
    int read = 0;
    for (CalendarDay day = event - run.AnzahlvorTage; day < event; day += 1.0) read += hours_read[day];
    if (read == 0) {
      throw NoHourlyFilesError(IsoDate(event - run.AnzahlvorTage), IsoDate(event), run.rw_as_typed);
    }
    const IndexGrid* result = &VorRegIdx;
    if (masked) {
      MaskFewHours(VorRegIdx, *hours, static_cast<uint32_t>(run.min_hours), *masked, pool);
      result = masked.get();
    }
    // The table's rows are summed up while the files are written.
    std::future<std::string> rows;
    if (catchments) {
      rows = std::async(std::launch::async, [&] { return CatchmentRows(event, *catchments, result->data()); });
    }
    ResultExtras extras;
    if (run.valid_hours) extras.hours = hours;
    if (run.png) extras.picture_title = PictureTitle(run, event);
    extras.grids = !run.no_asc;
    if (record) record->Add(event, *result, hours);
    // A stop waits for the result to be in place and announced.
    const StopSignals::Hold hold(seams.stop);
    if (extras.grids || extras.picture_title) {
      WriteResultFile(seams.fs, NameDatei, run.grid, *result, pool, extras);
    }
    if (rows.valid()) table += rows.get();
    ++tabled;
    if (progress) progress->Clear();
    if (extras.grids) out.WriteLine(ResultLine(NameDatei));
    out.Flush();
    const int all = 24 * run.AnzahlvorTage;
    if (read < all) {
      // Without its grid, the event is named by its place in the record.
      err.WriteLine("Fehlende Stunden: " + std::to_string(all - read) + " von " + std::to_string(all) +
                    " - " + (extras.grids ? NameDatei : record_name + " (" + IsoDate(event) + ")"));
      err.Flush();
    }
    if (progress) progress->EventWritten();
  };
  // The table holds the events whose results are written, also when a
  // later event fails.
  const auto write_table = [&] {
    const std::string name =
        CatchmentTableName(run.ZielPfad, run.datumZeitaktuell, run.last_event, run.AnzahlvorTage);
    const StopSignals::Hold hold(seams.stop);
    WriteCatchmentTable(seams.fs, name, table);
    out.WriteLine(TableLine(name));
    out.Flush();
  };
  // The record likewise, or none and an older one stays.
  const auto write_record = [&] {
    const StopSignals::Hold hold(seams.stop);
    record->Commit();
    out.WriteLine(NetcdfLine(record_name));
    out.Flush();
  };
  try {
    AccumulateIndex(settings, ShapeOf(run.grid), run.datumZeitaktuell, run.last_event, read_day,
                    write_result, pool);
  } catch (...) {
    if (progress) progress->Clear();
    // What ended the run is what the user hears of.
    const auto quietly = [](const auto& write) {
      try {
        write();
      } catch (const Exception&) {
      }
    };
    if (catchments && tabled > 0) quietly(write_table);
    if (record && record->Events() > 0) quietly(write_record);
    throw;
  }
  if (progress) progress->Clear();
  if (catchments) write_table();
  if (record) write_record();
}

void ShowInformation(const Run& run, Console& out) {
  if (run.help) {
    for (const std::string& text : UsageText()) out.WriteLine(text);
  } else {
    for (const std::string& text : VersionText()) out.WriteLine(text);
  }
}

// The error line, after whatever output is still buffered.
void ReportError(Console& out, Console& errors, const Exception& E) {
  try {
    out.Flush();
  } catch (const Exception&) {
  }
  try {
    errors.WriteLine(std::string(E.ClassName()) + ": " + E.what());
    errors.Flush();
  } catch (const Exception&) {
    // The console itself has failed; there is nowhere left to report to.
  }
}

void ReportUsage(Console& errors, const std::string& message) {
  try {
    errors.WriteLine("tarnwick: " + message);
    errors.WriteLine("Hilfe: tarnwick --help");
    errors.Flush();
  } catch (const Exception&) {
  }
}

}  // namespace

int RunTarnwick(const std::vector<std::string>& args, const Seams& seams) {
  Run run;
  run.datumZeit = seams.datumZeit;
  // The dialogue keeps the Windows console's line end on every platform.
  Console out(seams.in, seams.out, seams.charset, args.empty() ? "\r\n" : kLineEnd);
  Console err(seams.in, seams.err, seams.charset, kLineEnd);
  if (!args.empty()) {
    try {
      run = ParseCommandLine(args);
    } catch (const UsageError& e) {
      ReportUsage(err, e.what());
      return 2;
    }
  }
  // A catchment grid that does not fit is a wrong command line: it shows
  // before any hour is read.
  std::optional<CatchmentGrid> catchments;
  if (!run.catchments.empty() && !run.help && !run.version) {
    CatchmentGridOrError read = ReadCatchmentGrid(seams.fs, run.catchments, run.grid);
    if (!read.grid) {
      ReportUsage(err, read.error);
      return 2;
    }
    catchments = std::move(read.grid);
  }
  Console& errors = run.dialogue ? out : err;
  try {
    if (run.dialogue) {
      RunDialogue(out, seams.formats, run);
      Execute(run, nullptr, out, err, seams);
    } else if (run.help || run.version) {
      ShowInformation(run, out);
    } else {
      Execute(run, catchments ? &*catchments : nullptr, out, err, seams);
    }
    out.Flush();
    return 0;
  } catch (const Exception& E) {
    ReportError(out, errors, E);
  } catch (const std::bad_alloc&) {
    ReportError(out, errors, EOutOfMemory());
  }
  return run.dialogue ? 0 : 1;
}

}  // namespace tarnwick
