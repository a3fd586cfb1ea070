// The antecedent precipitation index: for every cell, the sum over the days
// before the event of k(j)^j times the day's precipitation, j being the day's
// distance from the event. The event day itself is not part of the sum.
#pragma once

#include <cstdint>
#include <functional>

#include "core/calendar_day.h"
#include "core/grid.h"
#include "core/worker_pool.h"

namespace tarnwick {

/// Fills the day sum of a calendar day (the sum is all zeros when called).
using DayReader = std::function<void(CalendarDay day, DaySum& TagesSumme)>;

/// What the index needs of the run and leaves in it.
struct IndexRun {
  int32_t Methode = 1;
  int32_t AnzahlvorTage = 0;
  double Konstante_k = 0.0;
  CalendarDay datumZeitvor = 0.0;
  CalendarDay datumZeitcalc = 0.0;  // set here: the day where the walk stops
  int32_t Hyd_Wochenzahl = 0;       // set here by method 2
};

/// index[n] := C * sums[n] + index[n] for the cells first .. last - 1, in
/// extended precision, each cell rounded to double where it is stored; cells
/// without rain are left alone, as C * 0 + v = v. A store beyond the double
/// range raises the processor's overflow flag (FE_OVERFLOW).
void AddWeightedCells(long double C, const uint32_t* sums, double* index, size_t first,
                      size_t last);

/// Runs `pass` over the grid's cells in pieces (first .. last - 1), spread
/// over the pool's threads. Throws EOverflow if a pass raised the
/// processor's overflow flag.
void ForEachPiece(WorkerPool& pool, const std::function<void(size_t first, size_t last)>& pass);

/// VorRegIdx[x, y] := C * TagesSumme[x, y] + VorRegIdx[x, y] for every cell,
/// in extended precision, each cell rounded to double where it is stored;
/// then TagesSumme[x, y] := 0, ready for the next day.
/// Throws EOverflow if a cell goes beyond the range of a double. The cells
/// are spread over the pool's threads.
void AddWeightedDay(long double C, DaySum& TagesSumme, IndexGrid& VorRegIdx,
                    WorkerPool& pool);

/// Walks the days from `run.datumZeitvor` to the day before the event, reads
/// each through `read_day` and adds it, weighted, into `VorRegIdx`. Throws
/// what the reader and the weight throw.
void AccumulateIndex(IndexRun& run, const DayReader& read_day, DaySum& TagesSumme,
                     IndexGrid& VorRegIdx, WorkerPool& pool);

}  // namespace tarnwick
