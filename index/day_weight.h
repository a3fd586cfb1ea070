// The weight of one day in the antecedent precipitation index: the reduction
// factor k raised to the day's distance from the event. Methods 1 and 3 use
// one k for all days; method 2 (after Zaiß) takes k from the hydrological
// week of each day. Weights are extended-precision values.
#pragma once

#include <cstdint>

#include "core/calendar_day.h"

namespace tarnwick {

/// The hydrological week number (1..26) of an ISO 8601 week (1..53).
int32_t HydWeekOfIsoWeek(int iso_week);

/// The k of method 2 for a hydrological week number, rounded to double.
double ZaissFactor(int32_t Hyd_Wochenzahl);

/// The weight C of the day `datumZeitcalc` at the distance `iTag`. Method 2
/// sets `Hyd_Wochenzahl` and `Konstante_k` to that day's values. Throws
/// EZeroDivide for k = 0, EInvalidOp for k < 0, EOverflow when C is beyond
/// the extended range, and EConvertError for a method-2 day before the year 1.
long double DayWeight(int32_t Methode, int32_t iTag, CalendarDay datumZeitcalc,
                      double& Konstante_k, int32_t& Hyd_Wochenzahl);

}  // namespace tarnwick
