// tarnwick: the antecedent precipitation index of the RADOLAN grid for one
// event date, from the hourly RW files, as an ESRI ASCII grid. Without
// arguments it leads through the dialogue; with options it computes a
// series of events.
#include <iostream>

#include "app/command_line.h"
#include "app/date_formats.h"
#include "app/tarnwick.h"
#include "core/charset.h"
#include "core/console.h"
#include "core/file_system.h"
#include "core/platform.h"

int main(int argc, char** argv) {
  tarnwick::PrepareProcess();
  const auto charset = tarnwick::Charset::FromLocale();
  tarnwick::RealFileSystem fs(*charset);
  const size_t threads = tarnwick::AvailableCpus();
  if (argc > 1) {
    tarnwick::Console out(std::cin, std::cout, *charset, tarnwick::kLineEnd);
    tarnwick::Console err(std::cin, std::cerr, *charset, tarnwick::kLineEnd);
    return tarnwick::RunCommandLine(tarnwick::ProgramArguments(argc, argv, *charset), out, err,
                                    fs, threads,
                                    tarnwick::StandardErrorIsTerminal() ? &std::cerr : nullptr);
  }
  tarnwick::Console console(std::cin, std::cout, *charset);
  return tarnwick::RunTarnwick(console, fs, tarnwick::DateFormats::FromLocale(*charset),
                               tarnwick::CurrentLocalTime(), threads);
}
