// The command line: a series of events without the dialogue, for seasons and
// scheduled runs. Options GNU style, "--name value" or "--name=value":
//   --method 1|2|3  --date YYYY-MM-DD  [--until YYYY-MM-DD]
//   [--days N --k K (method 3 only, and required there)]
//   --rw DIR  --out DIR  [--grid RxC] [--catchments FILE] [--valid-hours]
//   [--min-hours H] [--png] [--netcdf [--no-asc]] [--quiet]
//   or --help, --version
// Exit status 0 when every result is written, 1 when the run fails, 2 for a
// wrong command line (nothing read, nothing written).
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "app/run.h"

namespace tarnwick {

/// A wrong command line; what() is the German message for the user.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Reads the options `args` (without the program's name) into a run of the
/// command line. Throws UsageError naming the option as typed.
Run ParseCommandLine(const std::vector<std::string>& args);

/// The German usage text, one line per element.
std::vector<std::string> UsageText();

}  // namespace tarnwick
