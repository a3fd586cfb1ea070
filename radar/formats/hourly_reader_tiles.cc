#include "radar/formats/hourly_reader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/exceptions.h"
#include "radar/formats/cell_words.h"

// The tiles of a day: a file on the result's own grid is read tile by tile
// where it lies, each thread adding a tile of every file of the day into
// partial sums that stay in its core's cache.
namespace tarnwick {
namespace {

// Reads start on a page boundary of the file and land on a page boundary of
// the buffer: the page cache copies much more slowly into a buffer whose
// alignment differs from the file's.
constexpr size_t kPageSize = 4096;
// A tile of cells is read from every file of the day while its sums stay in
// the core's cache: 96 KiB of cell words of each of two files, 96 KiB of
// 16-bit and 192 KiB of 32-bit sums. Chosen by measurement; 32768 and 65536
// were slower.
constexpr size_t kTileCells = 49152;
// A thread's buffer: two input areas, for two files at a time, then the
// 16-bit partial sums.
constexpr size_t kInputArea = 2 * kTileCells + 2 * kPageSize;
constexpr size_t kPartialOffset = 2 * kInputArea;

size_t TileCount(size_t threads, size_t cells) {
  const size_t base = (cells + kTileCells - 1) / kTileCells;
  return threads * ((base + threads - 1) / threads);  // the same number for every thread
}

// Reads bytes [begin, end) of `file` into `buffer`; returns how many of them
// came before the end of the file. `buffer` must hold end - begin + 4096.
// The bytes start at buffer + begin % 4096.
size_t ReadRange(InputFile& file, uint64_t begin, uint64_t end, uint8_t* buffer) {
  const uint64_t aligned = begin - begin % kPageSize;
  const size_t got = ReadFully(file, aligned, buffer, static_cast<size_t>(end - aligned));
  const size_t skip = static_cast<size_t>(begin - aligned);
  return got > skip ? got - skip : 0;
}

// Up to 16 files add into 16-bit sums (16 x 4095 < 65536) before these are
// added into the day's 32-bit sums: half the memory traffic per file.
constexpr size_t kFilesPerWiden = 16;

}  // namespace

void HourlyReader::FreeDeleter::operator()(uint8_t* p) const {
  ::operator delete(p, std::align_val_t(kPageSize));
}

HourlyReader::Buffer HourlyReader::PageAligned(size_t size) {
  return Buffer(static_cast<uint8_t*>(::operator new(size, std::align_val_t(kPageSize))));
}

HourlyReader::Buffer HourlyReader::TileBuffer() {
  Buffer buffer = PageAligned(kPartialOffset + 2 * kTileCells);
  std::memset(buffer.get() + kPartialOffset, 0, 2 * kTileCells);
  return buffer;
}

std::optional<FileFailure> HourlyReader::AddFiles(const std::vector<OpenedHourlyFile>& files,
                                                  DaySum& TagesSumme) {
  if (files.empty()) return std::nullopt;
  const size_t cells = TagesSumme.size();
  const size_t tiles = TileCount(pool_.Threads(), cells);
  const size_t tile_cells = (cells + tiles - 1) / tiles;
  std::vector<std::exception_ptr> errors(files.size() * tiles);
  pool_.Run(tiles, [&](size_t tile, size_t thread) {
    const size_t first = std::min(tile * tile_cells, cells);
    const size_t count = std::min(tile_cells, cells - first);
    if (count == 0) return;
    uint8_t* const buffer = tile_buffers_[thread].get();
    uint16_t* const partial = reinterpret_cast<uint16_t*>(buffer + kPartialOffset);
    uint32_t* const sums = TagesSumme.data() + first;
    // Reads this tile of file f into `area`; returns how many of its cells
    // are complete and where they start, and records a failure.
    auto read = [&](size_t f, uint8_t* area, const uint8_t*& cells_at) -> size_t {
      cells_at = area;
      try {
        const uint64_t begin = files[f].cells_offset + 2 * first;
        size_t got;
        if (const std::span<const uint8_t> bytes = files[f].file->Bytes(); !bytes.empty()) {
          // An unpacked file is read where it lies.
          const uint64_t from = std::min<uint64_t>(begin, bytes.size());
          got = static_cast<size_t>(std::min<uint64_t>(2 * count, bytes.size() - from));
          cells_at = bytes.data() + from;
        } else {
          got = ReadRange(*files[f].file, begin, begin + 2 * count, area);
          cells_at = area + begin % kPageSize;
        }
        const size_t complete = std::min(got / 2, count);
        if (complete < count) {
          // The cells before the end still count.
          errors[f * tiles + tile] = std::make_exception_ptr(EInOutError(io_code::kReadBeyondEnd));
        }
        return complete;
      } catch (const Exception&) {
        errors[f * tiles + tile] = std::current_exception();
        return 0;
      }
    };
    if (hour_unit_ != 0) {
      // Counting hours: each file straight into the 32-bit sums, whose
      // upper bits take the count.
      for (size_t f = 0; f < files.size(); ++f) {
        const uint8_t* a;
        const size_t na = read(f, buffer, a);
        AddCellWords32(a, na, sums, hour_unit_);
      }
      return;
    }
    size_t pending = 0;  // files in the partial sums
    size_t touched = 0;  // cells of the partial sums that files have reached
    for (size_t f = 0; f < files.size(); f += 2) {
      const size_t pair = std::min<size_t>(2, files.size() - f);
      if (pending + pair > kFilesPerWiden) {
        Widen(partial, touched, sums);
        pending = touched = 0;
      }
      const uint8_t* a;
      const size_t na = read(f, buffer, a);
      if (pair == 2) {
        const uint8_t* b;
        const size_t nb = read(f + 1, buffer + kInputArea, b);
        const size_t both = std::min(na, nb);
        AddTwoCellWords16(a, b, both, partial);
        AddCellWords16(a + 2 * both, na - both, partial + both);
        AddCellWords16(b + 2 * both, nb - both, partial + both);
        touched = std::max({touched, na, nb});
      } else {
        AddCellWords16(a, na, partial);
        touched = std::max(touched, na);
      }
      pending += pair;
    }
    Widen(partial, touched, sums);
  });
  // The file read first that failed; within it, the failure nearest its start.
  for (size_t n = 0; n < errors.size(); ++n) {
    if (errors[n]) return FileFailure{n / tiles, errors[n]};
  }
  return std::nullopt;
}

}  // namespace tarnwick
