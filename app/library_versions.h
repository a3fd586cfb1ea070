// What --version shows: the program's version and the libraries built into
// it, each with the version that the library reports at run time (from its
// header where it has no such call), so that a report of a fault names
// exactly what ran.
#pragma once

#include <string>
#include <vector>

namespace tarnwick {

/// "tarnwick <version>", then one line "zlib 1.2.13, bzip2 1.0.8, ...".
std::vector<std::string> VersionText();

}  // namespace tarnwick
