// The parts of the test support that differ by platform: Windows, where
// the tests run under Wine or on Windows itself, without a POSIX shell.
#include <windows.h>

#include <filesystem>
#include <random>
#include <stdexcept>

#include "tests/test_support.h"

namespace tarnwick {

TempDir::TempDir() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("tarnwick-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                       std::to_string(random()));
    std::error_code error;
    if (std::filesystem::create_directory(path, error)) {
      path_ = path.string() + "\\";
      return;
    }
  }
  throw std::runtime_error("no temporary directory");
}

const char kLatin1Codeset[] = "28591";

bool HaveShell() { return false; }

std::string RunCommand(const std::string&, const std::string&, int* status) {
  if (status != nullptr) *status = -1;
  return {};
}

}  // namespace tarnwick
