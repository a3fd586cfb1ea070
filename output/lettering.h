// The lettering of the quick look's title and legend: a bitmap font of the
// printable ASCII characters and the German letters (Ä, Ö, Ü, ä, ö, ü, ß, °),
// drawn at twice its size, so that the text needs no font on the machine and
// looks the same on every platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "output/canvas.h"

namespace tarnwick {

// The font: glyphs of 5 x 9 pixels, 7 rows of capitals and digits and 2 of
// descenders, with 2 rows above the capitals for the dots of Ä, Ö and Ü and
// one column and row of space. Each pixel is drawn as 2 x 2: capitals 14
// pixels high read like a screen font beside a map of 900 pixels.
inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphRows = 9;
inline constexpr int kCapitalRows = 7;
inline constexpr int kAccentRows = 2;
inline constexpr int kScale = 2;
inline constexpr int kAdvance = (kGlyphWidth + 1) * kScale;
inline constexpr int kLineHeight = (kAccentRows + kGlyphRows + 1) * kScale;
inline constexpr int kCapitalsTop = kAccentRows * kScale;
inline constexpr int kCapitalsHeight = kCapitalRows * kScale;

/// The code points of UTF-8 text; a byte that starts no valid sequence
/// stands for one unknown character.
std::u32string DecodeUtf8(const std::string& text);

/// Greedy lines of at most `width` characters, broken at blanks; a longer
/// word is cut.
std::vector<std::u32string> WrapLines(const std::u32string& text, size_t width);

/// Draws `text` in the palette entry `entry` with the top of its first
/// character cell at (x, y), kAdvance pixels a character; a character
/// without a glyph is drawn as a box.
void DrawText(Canvas& canvas, int x, int y, const std::u32string& text, uint8_t entry);

}  // namespace tarnwick
