// The text of an ESRI ASCII grid as GIS tools write it: the tokens between
// blanks, tabs and line ends, read through a buffer so that a grid of any
// size takes little memory, and the numbers they write, with a decimal point
// or comma, taken exactly as written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_system.h"

namespace tarnwick {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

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
