#include "index/day_weight.h"

#include <cmath>

#include "core/float_checks.h"

namespace tarnwick {

int32_t HydWeekOfIsoWeek(int iso_week) {
  // The hydrological year turns around week 5: the winter weeks 4 to 6 carry
  // the largest number, the summer week 31 the smallest.
  static constexpr int32_t kWinter[9] = {23, 24, 25, 26, 26, 26, 25, 24, 23};
  if (iso_week <= 9) return kWinter[iso_week - 1];
  if (iso_week <= 31) return 32 - iso_week;
  if (iso_week <= 52) return iso_week - 30;
  return 22;  // week 53 counts as week 52
}

double ZaissFactor(int32_t Hyd_Wochenzahl) {
  return StoreDouble(0.796L * CheckedExp(0.0047L * Hyd_Wochenzahl));
}

long double DayWeight(int32_t Methode, int32_t iTag, CalendarDay datumZeitcalc,
                      double& Konstante_k, int32_t& Hyd_Wochenzahl) {
  if (Methode == 2) {
    Hyd_Wochenzahl = HydWeekOfIsoWeek(IsoWeekNumber(datumZeitcalc));
    Konstante_k = ZaissFactor(Hyd_Wochenzahl);
  }
  return CheckedExp(iTag * CheckedLn(Konstante_k));
}

}  // namespace tarnwick
