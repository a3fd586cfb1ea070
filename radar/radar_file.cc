#include "radar/radar_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace tarnwick {
namespace {

// One read takes a whole file. The buffer starts on a page boundary: reads
// from the page cache into a buffer a few bytes past one are much slower.
constexpr size_t kBufferSize = 2 << 20;
constexpr size_t kPageSize = 4096;

}  // namespace

void AddCellWords(const uint8_t* bytes, size_t count, uint32_t* sums) {
  for (size_t i = 0; i < count; ++i) {
    const uint32_t word = bytes[2 * i] | static_cast<uint32_t>(bytes[2 * i + 1]) << 8;
    // A mask, not a branch: invalid cells add 0.
    const uint32_t keep = 0u - static_cast<uint32_t>((word & 0xE000) == 0);
    sums[i] += word & 0x0FFF & keep;
  }
}

size_t CharacterCount(const std::string& text) {
  size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

void HourlyReader::FreeDeleter::operator()(uint8_t* p) const { std::free(p); }

HourlyReader::HourlyReader()
    : buffer_(static_cast<uint8_t*>(std::aligned_alloc(kPageSize, kBufferSize))) {
  if (!buffer_) throw std::bad_alloc();
}

void HourlyReader::AddHourlyFile(FileSystem& fs, const std::string& DateiName,
                                 DaySum& TagesSumme) {
  if (CharacterCount(DateiName) > kMaxPathLength) {
    throw EInOutError(io_code::kPathNotFound, DateiName);
  }
  const std::unique_ptr<InputFile> f = fs.OpenRead(DateiName);
  uint8_t* const buffer = buffer_.get();
  uint32_t* const sums = TagesSumme.data();
  uint64_t offset = 0;
  bool in_header = true;
  size_t cells_done = 0;
  int pending = -1;  // the low byte of a cell word split between two reads
  while (cells_done < kCellCount) {
    const size_t n = f->ReadAt(offset, buffer, kBufferSize);
    if (n == 0) throw EInOutError(io_code::kReadBeyondEnd);
    offset += n;
    const uint8_t* p = buffer;
    const uint8_t* const end = buffer + n;
    if (in_header) {
      const void* etx = std::memchr(p, 3, n);
      if (etx == nullptr) continue;
      p = static_cast<const uint8_t*>(etx) + 1;
      in_header = false;
    }
    if (pending >= 0 && p < end) {
      const uint8_t pair[2] = {static_cast<uint8_t>(pending), *p++};
      AddCellWords(pair, 1, sums + cells_done++);
      pending = -1;
    }
    const size_t count =
        std::min(static_cast<size_t>(end - p) / 2, kCellCount - cells_done);
    AddCellWords(p, count, sums + cells_done);
    cells_done += count;
    p += 2 * count;
    if (cells_done < kCellCount && p < end) pending = *p;
  }
}

}  // namespace tarnwick
