// The hourly RADOLAN RW composite file, as far as the program reads it:
//
//   header  any number of bytes, at least one: a text ended by the first byte
//           of value 3 (ASCII end of text), which belongs to the header
//   cells   1,620,000 bytes: 900 rows of 900 cells, row y = 1 first and in a
//           row x = 1 first; each cell a 16-bit little-endian cell word
//   rest    any number of bytes, never read
//
// Of a cell word, bits 13 to 15 flag a cell without a valid value (it is
// skipped), bit 12 is ignored, and bits 0 to 11 hold the value, added to the
// day's sum as the whole number it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/file_system.h"
#include "core/grid.h"

namespace tarnwick {

constexpr size_t kCellBytes = 2 * kCellCount;
/// Paths longer than this many characters cannot be opened.
constexpr size_t kMaxPathLength = 259;

/// True when no flag bit (13 to 15) of the cell word is set.
constexpr bool IsValidCell(uint16_t word) { return (word & 0xE000) == 0; }
/// The 12-bit value of the cell word.
constexpr uint32_t CellValue(uint16_t word) { return word & 0x0FFF; }

/// Adds the valid values of `count` cells, stored as little-endian cell words
/// at `bytes`, to `sums`.
void AddCellWords(const uint8_t* bytes, size_t count, uint32_t* sums);

/// The number of characters of a UTF-8 text.
size_t CharacterCount(const std::string& text);

/// Reads hourly files into a day's sum; holds the read buffer from one file
/// to the next.
class HourlyReader {
 public:
  HourlyReader();
  /// Adds the valid cells of the file `DateiName` to `TagesSumme`. Throws
  /// EInOutError: 3 for a path of more than 259 characters, the opening's or
  /// reading's code, and 100 when the file ends inside the header or the
  /// cells (the cells completed before are added).
  void AddHourlyFile(FileSystem& fs, const std::string& DateiName, DaySum& TagesSumme);

 private:
  struct FreeDeleter {
    void operator()(uint8_t* p) const;
  };
  std::unique_ptr<uint8_t, FreeDeleter> buffer_;
};

}  // namespace tarnwick
