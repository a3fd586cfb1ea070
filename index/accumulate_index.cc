#include "index/accumulate_index.h"

#include "core/float_checks.h"
#include "index/day_weight.h"

namespace tarnwick {

void AddWeightedDay(long double C, const DaySum& TagesSumme, IndexGrid& VorRegIdx) {
  const uint32_t* sums = TagesSumme.data();
  double* index = VorRegIdx.data();
  for (size_t n = 0; n < kCellCount; ++n) {
    // A cell without rain keeps its value exactly (C is finite and positive),
    // so only wet cells pay for the extended-precision arithmetic.
    if (sums[n] == 0) continue;
    index[n] = StoreDouble(C * static_cast<long double>(sums[n]) +
                           static_cast<long double>(index[n]));
  }
}

void AccumulateIndex(IndexRun& run, const DayReader& read_day, DaySum& TagesSumme,
                     IndexGrid& VorRegIdx) {
  VorRegIdx.Fill(0.0);
  run.datumZeitcalc = run.datumZeitvor;
  for (int32_t iTag = run.AnzahlvorTage; iTag >= 1; --iTag) {
    TagesSumme.Fill(0);
    read_day(run.datumZeitcalc, TagesSumme);
    const long double C =
        DayWeight(run.Methode, iTag, run.datumZeitcalc, run.Konstante_k, run.Hyd_Wochenzahl);
    AddWeightedDay(C, TagesSumme, VorRegIdx);
    run.datumZeitcalc += 1.0;
  }
}

}  // namespace tarnwick
