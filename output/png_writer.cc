#include "output/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <new>

namespace tarnwick {
namespace {

// Twelve entries fit in 4 bits a pixel: half the bytes of 8-bit indices to
// filter and compress, for the same picture.
constexpr int kBitDepth = 4;
static_assert(kPaletteSize <= 1 << kBitDepth);

void AppendBytes(png_structp png, png_bytep data, size_t size) {
  auto& out = *static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  bool failed = false;
  try {
    out.insert(out.end(), data, data + size);
  } catch (const std::bad_alloc&) {
    failed = true;
  }
  if (failed) png_error(png, "out of memory");  // outside the handler: it jumps
}

void Flush(png_structp) {}

[[noreturn]] void Fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void IgnoreWarning(png_structp, png_const_charp) {}

// libpng reports a failure by a long jump back into this frame, which holds
// no object with a destructor for the jump to skip. `packed` holds the rows
// of a picture of width x height pixels at 4 bits a pixel, each row
// starting on a byte, in the colours of `palette`.
bool EncodeRows(png_structp png, png_infop info, int width, int height, const uint8_t* packed,
                const std::array<Rgb, kPaletteSize>& palette) {
  if (setjmp(png_jmpbuf(png))) return false;
  // Fixed settings, so that the bytes depend on the picture alone. Each row
  // stored as its difference to the row above (filter Up) turns the
  // vertical coherence of the field into runs of zeros, and run-length
  // matching (Z_RLE) packs runs at a fraction of the cost of zlib's default
  // matching: 60 KB in 6 ms for a real day's field on the national grid,
  // against 64 KB in 17 ms unfiltered at level 6. With Z_RLE the level only
  // enters the stream's header.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_set_compression_strategy(png, Z_RLE);
  png_set_compression_level(png, 6);
  png_set_compression_mem_level(png, 8);
  png_set_compression_window_bits(png, 15);
  png_set_compression_buffer_size(png, 1 << 16);  // IDAT chunks of 64 KiB
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
               kBitDepth, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_color colours[kPaletteSize];
  for (int i = 0; i < kPaletteSize; ++i) colours[i] = {palette[i].r, palette[i].g, palette[i].b};
  png_set_PLTE(png, info, colours, kPaletteSize);
  png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  png_write_info(png, info);
  const size_t row_bytes = PackedRowBytes(width);
  for (int y = 0; y < height; ++y) {
    // libpng only reads the row it is given.
    png_write_row(png, const_cast<uint8_t*>(packed + static_cast<size_t>(y) * row_bytes));
  }
  png_write_end(png, nullptr);
  return true;
}

class PngWriteStruct {
 public:
  PngWriteStruct() {
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, IgnoreWarning);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
    if (info_ == nullptr) {
      png_destroy_write_struct(&png_, nullptr);
      throw std::bad_alloc();
    }
  }
  ~PngWriteStruct() { png_destroy_write_struct(&png_, &info_); }
  PngWriteStruct(const PngWriteStruct&) = delete;
  PngWriteStruct& operator=(const PngWriteStruct&) = delete;

  png_structp png() { return png_; }
  png_infop info() { return info_; }

 private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

}  // namespace

size_t PackedRowBytes(int width) { return (static_cast<size_t>(width) + 1) / 2; }

void PackRow(const uint8_t* row, int width, uint8_t* packed) {
  for (int x = 0; x + 1 < width; x += 2) {
    packed[x / 2] = static_cast<uint8_t>(row[x] << 4 | row[x + 1]);
  }
  if (width % 2 != 0) packed[width / 2] = static_cast<uint8_t>(row[width - 1] << 4);
}

std::vector<uint8_t> PalettePng(int width, int height, const uint8_t* packed,
                                const std::array<Rgb, kPaletteSize>& palette) {
  std::vector<uint8_t> bytes;
  // About what a result grid compresses to, so that the output grows rarely.
  bytes.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) / 16);
  PngWriteStruct writer;
  png_set_write_fn(writer.png(), &bytes, AppendBytes, Flush);
  if (!EncodeRows(writer.png(), writer.info(), width, height, packed, palette)) {
    throw std::bad_alloc();
  }
  return bytes;
}

}  // namespace tarnwick
