// tarnwick: the antecedent precipitation index of the RADOLAN grid for one
// event date, from the hourly RW files, as an ESRI ASCII grid.
#include <clocale>
#include <csignal>
#include <iostream>

#include "app/date_formats.h"
#include "app/tarnwick.h"
#include "core/charset.h"
#include "core/console.h"
#include "core/file_system.h"
#include "core/worker_pool.h"

int main() {
  // A console that goes away (a closed pipe) is an I/O error of the run, as
  // every other, not a signal that ends the program.
  std::signal(SIGPIPE, SIG_IGN);
  std::setlocale(LC_ALL, "");
  const auto charset = tarnwick::Charset::FromLocale();
  tarnwick::Console console(std::cin, std::cout, *charset);
  tarnwick::RealFileSystem fs(*charset);
  return tarnwick::RunTarnwick(console, fs, tarnwick::DateFormats::FromLocale(*charset),
                               tarnwick::CurrentLocalTime(),
                               tarnwick::WorkerPool::AvailableCpus());
}
