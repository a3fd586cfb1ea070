// A picture as palette entries, one byte a pixel, row by row from the top:
// what the quick look draws its map, boxes and letters on before it is
// packed for the PNG file.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarnwick {

class Canvas {
 public:
  /// A picture of `width` x `height` pixels, all of the entry `paper`.
  Canvas(int width, int height, uint8_t paper)
      : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, paper) {}

  int Width() const { return width_; }
  int Height() const { return height_; }
  uint8_t* Row(int y) { return &pixels_[static_cast<size_t>(y) * width_]; }
  const uint8_t* Row(int y) const { return &pixels_[static_cast<size_t>(y) * width_]; }

  void FillRect(int x, int y, int width, int height, uint8_t entry) {
    for (int row = y; row < y + height; ++row) std::fill_n(Row(row) + x, width, entry);
  }

 private:
  int width_;
  int height_;
  std::vector<uint8_t> pixels_;
};

}  // namespace tarnwick
