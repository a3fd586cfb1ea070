// The console reads on arbitrary input: the first byte chooses the order of
// integer, real and line reads; every outcome but a program error is a crash.
#include <sstream>
#include <string>

#include "core/console.h"
#include "core/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t plan = data[0];
  std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  std::ostringstream out;
  tarnwick::Charset charset;
  tarnwick::Console console(in, out, charset);
  for (int step = 0; step < 8 && !console.AtEnd(); ++step) {
    try {
      switch ((plan >> (step % 4 * 2)) & 3) {
        case 0: console.ReadInteger(); break;
        case 1: console.ReadReal(); break;
        default: console.ReadLine(); break;
      }
    } catch (const tarnwick::Exception&) {
    }
  }
  return 0;
}
