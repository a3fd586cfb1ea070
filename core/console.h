// The console: the dialogue's prompts and lines on an output stream and its
// answers from an input stream. Lines end with CR LF, the Windows console
// convention of the dialogue, unless told otherwise; a prompt has no line end
// and is flushed. Text is UTF-8 inside the program and converted to and from
// the locale's character set at the streams.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "core/charset.h"

namespace tarnwick {

class Console {
 public:
  Console(std::istream& in, std::ostream& out, const Charset& charset,
          const char* line_end = "\r\n");

  /// Writes `text` and the line end. Throws EInOutError if the output fails.
  void WriteLine(const std::string& text);
  /// Writes a line that holds one blank.
  void BlankLine() { WriteLine(" "); }
  /// Writes `text` without a line end and flushes it.
  void Prompt(const std::string& text);
  /// Hands buffered output on. Throws EInOutError if that fails.
  void Flush();

  /// Reads one integer; 0 at the end of input. Throws EInOutError (106) for a
  /// text that is not an integer. The rest of the line is discarded.
  int32_t ReadInteger();
  /// Reads one real number; 0.0 at the end of input. Throws EInOutError (106)
  /// for a text that is not a number, EOverflow beyond the range of a double.
  double ReadReal();
  /// Reads the rest of the current line without its line end; "" at the end.
  std::string ReadLine();
  /// True once a read has met the end of the input.
  bool AtEnd() const { return at_end_; }

 private:
  std::optional<std::string> ReadToken(size_t max_length);
  void DiscardLine(int last);
  void CheckOutput();

  std::istream& in_;
  std::ostream& out_;
  const Charset& charset_;
  const char* line_end_;
  bool at_end_ = false;
};

/// The integer forms of the console: an optional sign, then decimal digits in
/// the 32-bit range or a hexadecimal number ($, x, X, 0x or 0X and up to eight
/// significant digits, read as a 32-bit pattern). nullopt for anything else.
std::optional<int32_t> ParseInteger(std::string_view text);

/// The real forms of the console: an optional sign, digits with at most one
/// "." and an optional exponent. nullopt for anything else; throws EOverflow
/// beyond the range of a double.
std::optional<double> ParseReal(std::string_view text);

}  // namespace tarnwick
