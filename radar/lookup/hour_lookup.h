// The lookup of an hour: where its file is, if anywhere. Tried in order, the
// first that exists is taken:
//   1. the twenty names of HourFileNames() in the year/month tree below the
//      root;
//   2. the same names directly below the root (a copy of the weather
//      service's flat folders of recent or operational files);
//   3. the archives of ArchivePaths(), kind by kind: of each kind the first
//      archive that exists is read, and in it the member whose base name is
//      the first of the twenty names it holds; an hour missing from it is
//      looked for in the next kind.
// Every folder is listed once per run (FolderListings); no name is probed,
// but in a folder that exists and cannot be listed.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "core/calendar_day.h"
#include "core/file_system.h"
#include "core/thread_sync.h"
#include "radar/archives/hour_archive.h"
#include "radar/hours/folder_listings.h"
#include "radar/hours/hour_source.h"

namespace tarnwick {

/// An hour looked up: its source, or none and the line for a missing hour.
struct FoundHour {
  std::unique_ptr<HourSource> source;
  std::string missing_line;  // "Fehler in: " and the tree's minute-45 path
};

class HourLookup {
 public:
  /// The hours below `Pfad` of a run that reads the days from `first_day`
  /// to `last_day`.
  HourLookup(FileSystem& fs, std::string Pfad, CalendarDay first_day, CalendarDay last_day,
             FolderListings& listings, ArchiveShelf& archives)
      : fs_(fs), Pfad_(std::move(Pfad)), first_day_(first_day), last_day_(last_day),
        listings_(listings), archives_(archives) {}

  /// Looks up `hour` (0..23) of `day`. Safe to call from several threads at
  /// once. Throws NotRegularFileError() for a pipe or device at a name it
  /// tries, and what ArchiveShelf::Open() throws.
  FoundHour Find(CalendarDay day, int hour);

 private:
  // The path of the first archive of kind `kind` (a position in
  // ArchivePaths()) for `day` that exists; "" when none does. Known once per
  // kind and period, so that an hour costs no listing lookups for it.
  std::string FirstArchive(CalendarDay day, size_t kind);
  // The names of the hours of the run that an archive of kind `kind` holding
  // `day` may hold.
  ArchiveShelf::Wanted WantedOf(CalendarDay day, size_t kind) const;

  FileSystem& fs_;
  std::string Pfad_;
  CalendarDay first_day_;
  CalendarDay last_day_;
  FolderListings& listings_;
  ArchiveShelf& archives_;
  Mutex mutex_;
  std::map<std::pair<size_t, CalendarDay>, std::string> first_archives_;
};

}  // namespace tarnwick
