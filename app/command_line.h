// The command line: a series of events without the dialogue, for seasons and
// scheduled runs. Options GNU style, "--name value" or "--name=value":
//   --method 1|2|3  --date YYYY-MM-DD  [--until YYYY-MM-DD]
//   [--days N --k K (method 3 only, and required there)]
//   --rw DIR  --out DIR  [--quiet]    or --help, --version
// Exit status 0 when every result is written, 1 when the run fails, 2 for a
// wrong command line (nothing read, nothing written).
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/calendar_day.h"
#include "core/console.h"
#include "core/file_system.h"

namespace tarnwick {

/// A wrong command line; what() is the German message for the user.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CommandLine {
  bool help = false;
  bool version = false;
  int32_t Methode = 0;
  CalendarDay first_event = 0.0;
  CalendarDay last_event = 0.0;
  int32_t AnzahlvorTage = 0;
  double Konstante_k = 0.0;
  std::string Pfad;      // with its closing separator
  std::string ZielPfad;  // with its closing separator
  bool quiet = false;
};

/// Reads the options `args` (without the program's name). Throws UsageError
/// naming the option as typed.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

/// The German usage text, one line per element.
std::vector<std::string> UsageText();

/// Runs the program for the command line `args`: results and hour lines on
/// `out`, the error line on `err`, the progress display on `progress`
/// when it is not null (a terminal). Returns the exit status.
int RunCommandLine(const std::vector<std::string>& args, Console& out, Console& err,
                   FileSystem& fs, size_t threads, std::ostream* progress);

}  // namespace tarnwick
