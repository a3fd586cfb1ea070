/*
 * Fills the token buffer and turns tokens into numbers. TokenReader::Next() calls Fill() for more
 * bytes; ScanNumber() splits a token into digit runs, which WholeValue() joins into an exact
 * integer, while DoubleValue() parses the text itself. A Decimal holds views into the scanned
 * text, so it must be used before the next call of Next().
 */
#include "output/grid_tokens.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace tarnwick {

// Next() makes room first, by emptying the buffer or moving the token to its front: with end_ at
// kBufferSize the read would ask for 0 bytes and pass for the end of the file.
bool TokenReader::Fill() {
  const size_t n = file_.ReadAt(offset_, buffer_.data() + end_, kBufferSize - end_);
  if (n == 0) {
    at_end_ = true;
    return false;
  }
  offset_ += n;
  end_ += n;
  return true;
}

std::optional<Decimal> ScanNumber(std::string_view text) {
  Decimal number;
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) number.negative = text[i++] == '-';
  size_t start = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  number.whole_digits = text.substr(start, i - start);
  if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
    start = ++i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    number.fraction_digits = text.substr(start, i - start);
  }
  // "5." and ",5" pass with one side empty; a lone sign or point does not.
  if (number.whole_digits.empty() && number.fraction_digits.empty()) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative_exponent = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative_exponent = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
      // Beyond a billion the exponent only decides between 0 and too large.
      number.exponent = std::min<int64_t>(number.exponent * 10 + (text[i] - '0'), 1'000'000'000);
    }
    if (negative_exponent) number.exponent = -number.exponent;
  }
  if (i != text.size()) return std::nullopt;
  return number;
}

// Treats both digit runs as one string and lets the exponent move the point: "12,50e1" has digits
// 1250 and used = 3, so the last 0 is checked and the value is 125. `value` is written only with
// kYes.
Whole WholeValue(const Decimal& number, int64_t* value) {
  const std::string_view a = number.whole_digits;
  const std::string_view b = number.fraction_digits;
  const int64_t digits = static_cast<int64_t>(a.size() + b.size());
  auto digit = [&](int64_t k) {
    return k < static_cast<int64_t>(a.size()) ? a[k] : b[k - a.size()];
  };
  // The digits from `used` on stand after the decimal point once the exponent
  // is applied; they must all be zero.
  const int64_t used =
      std::clamp<int64_t>(static_cast<int64_t>(a.size()) + number.exponent, 0, digits);
  for (int64_t k = used; k < digits; ++k) {
    if (digit(k) != '0') return Whole::kFraction;
  }
  const uint64_t limit = number.negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t magnitude = 0;
  for (int64_t k = 0; k < used; ++k) {
    const unsigned d = static_cast<unsigned>(digit(k) - '0');
    // Tested before multiplying, so that magnitude * 10 + d never passes limit.
    if (magnitude > (limit - d) / 10) return Whole::kTooLarge;
    magnitude = magnitude * 10 + d;
  }
  // Appends the zeros an exponent adds: "1.5e3" goes from 15 to 1500 in two steps. The test for 0
  // spares "0e999999999" a loop of that length.
  for (int64_t k = static_cast<int64_t>(a.size()) + number.exponent - digits;
       k > 0 && magnitude != 0; --k) {
    if (magnitude > limit / 10) return Whole::kTooLarge;
    magnitude *= 10;
  }
  *value = number.negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return Whole::kYes;
}

double DoubleValue(std::string_view text) {
  std::string plain(text);
  // from_chars takes a leading minus but no plus, and only a point, whatever the locale.
  if (!plain.empty() && plain[0] == '+') plain.erase(0, 1);
  std::replace(plain.begin(), plain.end(), ',', '.');
  double value = 0;
  const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  if (error == std::errc::result_out_of_range) {
    return plain[0] == '-' ? -std::numeric_limits<double>::infinity()
                           : std::numeric_limits<double>::infinity();
  }
  return value;
}

std::string Shown(std::string_view text) {
  constexpr size_t kLongest = 24;
  std::string shown;
  for (size_t i = 0; i < std::min(text.size(), kLongest); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Works on bytes, so a UTF-8 "ä" shows as two question marks.
    shown += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  }
  if (text.size() > kLongest) shown += "...";
  return shown;
}

}  // namespace tarnwick
