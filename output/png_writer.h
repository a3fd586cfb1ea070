// The PNG file of a palette picture at 4 bits a pixel, written with fixed
// settings of libpng and zlib, so that the bytes depend on the picture
// alone and are the same on every platform built with the same libraries.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "output/colour_classes.h"

namespace tarnwick {

/// The bytes of one packed row of `width` pixels: two pixels a byte, the
/// left one in the high 4 bits, each row starting on a byte.
size_t PackedRowBytes(int width);

/// Packs the `width` palette entries of `row` (each below 16) into
/// PackedRowBytes(width) bytes at `packed`.
void PackRow(const uint8_t* row, int width, uint8_t* packed);

/// The PNG file of the picture of width x height pixels whose rows, from the
/// top, stand packed one after the other in `packed`, in the colours of
/// `palette`. Throws std::bad_alloc if memory runs out.
std::vector<uint8_t> PalettePng(int width, int height, const uint8_t* packed,
                                const std::array<Rgb, kPaletteSize>& palette);

}  // namespace tarnwick
