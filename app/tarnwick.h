// The whole run inside its one top-level handler: dialogue, index, result
// file. Any error ends the run with one line "<ClassName>: <message>".
#pragma once

#include "app/date_formats.h"
#include "core/calendar_day.h"
#include "core/console.h"
#include "core/file_system.h"

namespace tarnwick {

/// Runs the program with `threads` threads for reading and adding; returns
/// its exit status, which is always 0.
int RunTarnwick(Console& console, FileSystem& fs, const DateFormats& formats,
                CalendarDay datumZeit, size_t threads);

}  // namespace tarnwick
