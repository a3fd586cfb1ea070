// The text of an ESRI ASCII grid as GIS tools write it: the tokens between
// blanks, tabs and line ends, read through a buffer so that a grid of any
// size takes little memory, and the numbers they write, with a decimal point
// or comma, taken exactly as written.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_system.h"

namespace tarnwick {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// The tokens of a file, separated by blanks, tabs and line ends, read
// through a buffer; a token may run over the buffer's end.
class TokenReader {
 public:
  explicit TokenReader(InputFile& file) : file_(file), buffer_(kBufferSize) {}

  /// The next token, empty at the end of the file; valid until the next call.
  std::string_view Next();

  /// The line (from 1) of the token last returned.
  int64_t Line() const { return token_line_; }

 private:
  static constexpr size_t kBufferSize = 1 << 20;

  // Reads on after end_; false at the end of the file.
  bool Fill();

  InputFile& file_;
  std::vector<char> buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
  uint64_t offset_ = 0;
  bool at_end_ = false;
  int64_t line_ = 1;
  int64_t token_line_ = 1;
};

// Inline, as it runs once for every value of a grid: out of line, the grid
// of 1200 x 1100 takes some 5 % longer to read.
inline std::string_view TokenReader::Next() {
  for (;;) {
    while (pos_ < end_ && IsBlank(buffer_[pos_])) {
      if (buffer_[pos_] == '\n') ++line_;
      ++pos_;
    }
    if (pos_ < end_) break;
    pos_ = end_ = 0;
    if (!Fill()) return {};
  }
  token_line_ = line_;
  size_t start = pos_;
  for (;;) {
    while (pos_ < end_ && !IsBlank(buffer_[pos_])) ++pos_;
    if (pos_ < end_ || at_end_) break;
    // A token longer than the whole buffer is no number anyway.
    if (start == 0 && end_ == kBufferSize) break;
    std::memmove(buffer_.data(), buffer_.data() + start, end_ - start);
    end_ -= start;
    pos_ = end_;
    start = 0;
    if (!Fill()) break;
  }
  return {buffer_.data() + start, pos_ - start};
}

// A number as written: sign, digits before and after the decimal point or
// comma, and the power of ten of an exponent.
struct Decimal {
  bool negative = false;
  std::string_view whole_digits;
  std::string_view fraction_digits;
  int64_t exponent = 0;
};

/// The parts of `text` when it is a number (an optional sign, digits with or
/// without a decimal point or comma, an optional exponent), else nothing.
std::optional<Decimal> ScanNumber(std::string_view text);

enum class Whole { kYes, kFraction, kTooLarge };

/// The whole number `number` is, exactly, when it is one and fits 64 bits.
Whole WholeValue(const Decimal& number, int64_t* value);

/// The value of a scanned number as the nearest double; infinite beyond.
double DoubleValue(std::string_view text);

/// A token fit to show in a message: printable ASCII, at most 24 characters.
std::string Shown(std::string_view text);

}  // namespace tarnwick
