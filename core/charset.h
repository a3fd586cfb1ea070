// Conversion between the program's own text (UTF-8) and the character set of
// the user's locale, used at the console and for paths handed to the system.
// Under a UTF-8 locale and under C/POSIX no conversion takes place.
#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace tarnwick {

class Charset {
 public:
  /// The identity: text is UTF-8 on both sides.
  Charset();
  /// The locale's character set by its name (nl_langinfo(CODESET)).
  explicit Charset(const std::string& codeset);
  ~Charset();
  Charset(const Charset&) = delete;
  Charset& operator=(const Charset&) = delete;

  /// The character set of the current LC_CTYPE locale.
  static std::unique_ptr<Charset> FromLocale();

  bool IsIdentity() const { return to_native_ == nullptr && from_native_ == nullptr; }
  /// UTF-8 to the locale's set; an unconvertible character becomes "?".
  /// Safe to call from several threads at once.
  std::string ToNative(const std::string& text) const;
  /// The locale's set to UTF-8; an invalid byte becomes "?".
  std::string FromNative(const std::string& text) const;

 private:
  // The platform's handles of the two conversions (iconv_t, which keep a
  // state, or code page numbers); nullptr where the text stays as it is.
  void* to_native_ = nullptr;
  void* from_native_ = nullptr;
  mutable std::mutex mutex_;
};

}  // namespace tarnwick
