#include "core/exceptions.h"

namespace tarnwick {

EInOutError::EInOutError(int code, const std::string& path)
    : Exception(InOutMessage(code, path)), code_(code) {}

EConvertError InvalidDateError() {
  return EConvertError("Ungültiges Argument zum Codieren des Datums");
}

std::string InOutMessage(int code, const std::string& path) {
  switch (code) {
    case io_code::kFileNotFound:
      return "Die angegebene Datei wurde nicht gefunden";
    case io_code::kPathNotFound:
      return "Ungültiger Dateiname - " + path;
    case io_code::kTooManyOpenFiles:
      return "Zu viele geöffnete Dateien";
    case io_code::kAccessDenied:
      return "Dateizugriff verweigert";
    case io_code::kReadBeyondEnd:
      return "Versuch hinter dem Dateiende zu lesen";
    case io_code::kDiskFull:
      return "Zu wenig Speicherplatz";
    case io_code::kInvalidNumber:
      return "Ungültige numerische Eingabe";
    default:
      return "E/A-Fehler " + std::to_string(code);
  }
}

}  // namespace tarnwick
