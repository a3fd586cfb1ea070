#include "index/accumulate_index.h"

#include <algorithm>
#include <cfenv>
#include <limits>
#include <vector>

#include "core/exceptions.h"
#include "core/float_checks.h"
#include "index/day_weight.h"

namespace tarnwick {

namespace {

// Cells per piece of the day pass.
constexpr size_t kPieceCells = 16384;

}  // namespace

void AddWeightedDay(long double C, const DaySum& TagesSumme, IndexGrid& VorRegIdx,
                    WorkerPool& pool) {
  const size_t pieces = (kCellCount + kPieceCells - 1) / kPieceCells;
  std::vector<char> overflow(pieces, 0);
  pool.Run(pieces, [&](size_t piece, size_t) {
    const size_t first = piece * kPieceCells;
    const size_t last = std::min(first + kPieceCells, kCellCount);
    const uint32_t* sums = TagesSumme.data();
    double* index = VorRegIdx.data();
    // The processor flags a store beyond the double range; testing the flag
    // once per piece keeps the loop free of branches and round trips.
    std::feclearexcept(FE_OVERFLOW);
    for (size_t n = first; n < last; ++n) {
      // Extended precision, rounded to double where the cell is stored. A
      // cell without rain keeps its value exactly, as C * 0 + v = v. Day
      // sums are at most 24 * 4095, so they convert as 32-bit integers.
      index[n] = static_cast<double>(
          C * static_cast<long double>(static_cast<int32_t>(sums[n])) +
          static_cast<long double>(index[n]));
    }
    overflow[piece] = std::fetestexcept(FE_OVERFLOW) != 0;
  });
  if (std::find(overflow.begin(), overflow.end(), 1) != overflow.end()) throw EOverflow();
}

void ClearDay(DaySum& TagesSumme, WorkerPool& pool) {
  const size_t pieces = (kCellCount + kPieceCells - 1) / kPieceCells;
  pool.Run(pieces, [&](size_t piece, size_t) {
    const size_t first = piece * kPieceCells;
    std::fill(TagesSumme.data() + first,
              TagesSumme.data() + std::min(first + kPieceCells, kCellCount), 0u);
  });
}

void AccumulateIndex(IndexRun& run, const DayReader& read_day, DaySum& TagesSumme,
                     IndexGrid& VorRegIdx, WorkerPool& pool) {
  VorRegIdx.Fill(0.0);
  run.datumZeitcalc = run.datumZeitvor;
  for (int32_t iTag = run.AnzahlvorTage; iTag >= 1; --iTag) {
    ClearDay(TagesSumme, pool);
    read_day(run.datumZeitcalc, TagesSumme);
    const long double C =
        DayWeight(run.Methode, iTag, run.datumZeitcalc, run.Konstante_k, run.Hyd_Wochenzahl);
    AddWeightedDay(C, TagesSumme, VorRegIdx, pool);
    run.datumZeitcalc += 1.0;
  }
}

}  // namespace tarnwick
