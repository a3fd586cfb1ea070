// Paths as the program builds and checks them: the separator it puts
// between the parts it adds, and the longest path it opens or creates.
#pragma once

#include <cstddef>
#include <string>

#include "core/platform.h"

namespace tarnwick {

/// Paths longer than this many characters cannot be opened or created.
constexpr size_t kMaxPathLength = 259;

/// The number of characters of a UTF-8 text.
size_t CharacterCount(const std::string& text);

/// Throws EInOutError 3 (path not found) naming `path` if it is longer than
/// kMaxPathLength characters.
void CheckPathLength(const std::string& path);

}  // namespace tarnwick
