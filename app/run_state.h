// The state of one run: what the dialogue sets and the later phases read.
#pragma once

#include <cstdint>
#include <string>

#include "core/calendar_day.h"
#include "core/grid.h"
#include "index/accumulate_index.h"

namespace tarnwick {

struct RunState {
  CalendarDay datumZeit = 0.0;         // start of the run, for the banner
  uint16_t Jahr = 0;                   // the event date as entered
  uint16_t Monat = 0;
  uint16_t Tag = 0;
  CalendarDay datumZeitaktuell = 0.0;  // the event date
  std::string Pfad;                    // root of the hourly files, as typed
  std::string ZielPfad;                // directory of the result file, as typed
  IndexRun index;                      // method, days, k and the day walk
  DaySum TagesSumme;
  IndexGrid VorRegIdx;
};

}  // namespace tarnwick
