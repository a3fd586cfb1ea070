// One run of the program as the user asked for it, through the dialogue or
// through options: the method, the event dates, the folders. The dialogue
// and the command line fill it; the driver runs it.
#pragma once

#include <cstdint>
#include <string>

#include "core/calendar_day.h"
#include "core/grid.h"

namespace tarnwick {

struct Run {
  bool dialogue = true;    // asked for through the dialogue, not by options
  bool help = false;       // options only: show the usage text and do nothing else
  bool version = false;    // options only: show the version and do nothing else
  bool quiet = false;      // options only: print only the result lines
  CalendarDay datumZeit = 0.0;           // the start of the run, for the banner
  uint16_t Jahr = 0, Monat = 0, Tag = 0;  // the dialogue's event date as entered
  int32_t Methode = 1;
  int32_t AnzahlvorTage = 0;
  double Konstante_k = 0.0;
  CalendarDay datumZeitaktuell = 0.0;  // the event date; of a series, the first
  CalendarDay last_event = 0.0;        // the last event date; datumZeitaktuell for one event
  CalendarDay datumZeitvor = 0.0;      // the first day of the first event's period
  std::string Pfad;                    // root of the hourly files
  std::string ZielPfad;                // directory of the results
  std::string rw_as_typed;             // options only: --rw and --out as the user typed them
  std::string out_as_typed;
  GridKind grid = GridKind::kGrid900x900;  // the grid the results are written on
  // Options only: what is written beside the results.
  std::string catchments;    // the catchment grid as typed; empty for no table
  bool valid_hours = false;  // a grid of each cell's valid hours beside each result
  int32_t min_hours = 0;     // cells with fewer valid hours are -1 in the results
  bool png = false;          // a quick-look picture beside each result
  bool netcdf = false;       // every event also in one NetCDF record of the run
  bool no_asc = false;       // no ESRI ASCII grids: the events in the record only
  std::string command_line;  // options only: the options as typed, for the record's history
};

}  // namespace tarnwick
