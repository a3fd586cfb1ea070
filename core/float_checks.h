// Checked floating-point operations. C++ does not raise floating-point
// errors by itself (ln 0 gives -inf), so the operations that can fail test
// their operands and results and throw the error kinds of the program.
// Underflow passes silently.
#pragma once

#include <cstdint>
#include <limits>

namespace tarnwick {

static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must be the 80-bit extended type");

/// ln x. Throws EZeroDivide for x = 0 (of either sign), EInvalidOp for x < 0.
long double CheckedLn(long double x);
/// e^x. Throws EOverflow if the result is beyond the extended range.
long double CheckedExp(long double x);
/// `x` rounded to double. Throws EOverflow if it is beyond the double range.
double StoreDouble(long double x);
/// `x` truncated toward zero. Throws EInvalidOp for a value outside the
/// signed 64-bit range or not a number.
int64_t TruncToInt64(double x);

}  // namespace tarnwick
