#include "output/colour_classes.h"

namespace tarnwick {
namespace {

constexpr bool BoundsAreWholeNumbers() {
  for (double bound : kQuickLookBounds) {
    if (bound != static_cast<int32_t>(bound) || bound < 0) return false;
  }
  return true;
}
static_assert(BoundsAreWholeNumbers());

}  // namespace

std::array<Rgb, kPaletteSize> QuickLookPalette() {
  std::array<Rgb, kPaletteSize> palette{};
  for (int i = 0; i < kClasses; ++i) palette[i] = kQuickLookClassColours[i];
  palette[kNoValueEntry] = kQuickLookNoValueColour;
  palette[kPaperEntry] = {255, 255, 255};
  palette[kInkEntry] = {0, 0, 0};
  return palette;
}

// The palette entries of a row of cells. Truncated toward zero and clamped
// to -2 .. 2000, a value keeps its class (the bounds are whole numbers), -1
// is the value that marks a cell without one, and -2 stands for the lower
// values and for not-a-number. On whole numbers the compiler classifies
// several cells at once; kept out of line, as g++ 12 does not once the loop
// is inlined (a picture then takes 1 to 2 ms longer).
[[gnu::noinline]] void ClassifyRow(const double* values, int count, uint8_t* entries) {
  constexpr double kLowest = -2.0;
  constexpr double kHighest = kQuickLookBounds.back();
  for (int x = 0; x < count; ++x) {
    double value = values[x];
    value = value > kLowest ? value : kLowest;
    value = value < kHighest ? value : kHighest;
    const auto whole = static_cast<int32_t>(value);
    int32_t entry = 0;
    for (double bound : kQuickLookBounds) entry += whole >= static_cast<int32_t>(bound);
    entries[x] = static_cast<uint8_t>(whole == -1 ? kNoValueEntry : entry);
  }
}

std::vector<std::string> ClassLabels() {
  std::vector<std::string> labels;
  int lower = 0;
  for (double bound : kQuickLookBounds) {
    const int upper = static_cast<int>(bound) / 10;
    labels.push_back(std::to_string(lower) + " - " + std::to_string(upper) + " mm");
    lower = upper;
  }
  labels.push_back(std::to_string(lower) + " mm und mehr");
  labels.push_back("kein g\xC3\xBCltiger Wert");
  return labels;
}

}  // namespace tarnwick
