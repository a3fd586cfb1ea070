// The colour classes of the quick-look picture: the bounds of the nine
// classes of the index, their colours, the colour of the cells without a
// value, and the palette the picture is drawn in.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick {

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

/// The inclusive lower bounds of the classes 2 to 9 in 0.1 mm: 1, 2, 5, 10,
/// 20, 50, 100 and 200 mm; the first class takes everything below 1 mm.
inline constexpr std::array<double, 8> kQuickLookBounds = {10, 20, 50, 100, 200, 500, 1000, 2000};

/// The colours of the nine classes from the lowest: viridis at nine even
/// steps, from yellow to violet so that more rain is darker. CIE L* falls by
/// 8.9 to 10.8 from each class to the next, so the order reads in grey too.
inline constexpr std::array<Rgb, 9> kQuickLookClassColours = {{
    {0xFD, 0xE7, 0x25},  // L* 90.9
    {0xAD, 0xDC, 0x30},  // L* 82.0
    {0x5E, 0xC9, 0x62},  // L* 72.9
    {0x28, 0xAE, 0x80},  // L* 63.6
    {0x21, 0x91, 0x8C},  // L* 54.5
    {0x2C, 0x72, 0x8E},  // L* 45.0
    {0x3B, 0x52, 0x8B},  // L* 35.7
    {0x47, 0x2D, 0x7B},  // L* 25.7
    {0x44, 0x01, 0x54},  // L* 14.9
}};

/// The colour of the cells without a valid value (-1 in the result): a grey
/// of L* 68.1, halfway between the lightness of its two neighbouring classes.
inline constexpr Rgb kQuickLookNoValueColour = {0xA6, 0xA6, 0xA6};

// Entries of the picture's palette: the nine classes, then these three.
inline constexpr int kClasses = static_cast<int>(kQuickLookClassColours.size());
static_assert(kQuickLookClassColours.size() == kQuickLookBounds.size() + 1);
inline constexpr uint8_t kNoValueEntry = kClasses;
inline constexpr uint8_t kPaperEntry = 10;
inline constexpr uint8_t kInkEntry = 11;
inline constexpr int kPaletteSize = 12;

/// The colours of the palette's entries: the classes, the cells without a
/// value, white paper and black ink.
std::array<Rgb, kPaletteSize> QuickLookPalette();

/// The palette entries of `count` cells from `values` (0.1 mm), the classes
/// of the values and kNoValueEntry for a value that truncates to -1.
void ClassifyRow(const double* values, int count, uint8_t* entries);

/// The legend's labels in UTF-8: the range of each class, then the cells
/// without a value.
std::vector<std::string> ClassLabels();

}  // namespace tarnwick
