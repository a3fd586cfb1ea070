// The documents that go out with the program, the manual page of the Debian
// package and the README of the Windows zip, against the program itself:
// every option of the usage text is described in both.
#include <string>
#include <vector>

#include "app/command_line.h"
#include "tests/test_support.h"

namespace tarnwick {
namespace {

// The options of the usage text: "--name" at the start of its option lines.
std::vector<std::string> Options() {
  std::vector<std::string> options;
  for (const std::string& line : UsageText()) {
    if (line.rfind("  --", 0) != 0) continue;
    options.push_back(line.substr(2, line.find(' ', 2) - 2));
  }
  return options;
}

// "--min-hours" as a manual page writes it: "\-\-min\-hours".
std::string Escaped(const std::string& option) {
  std::string text;
  for (char c : option) text += c == '-' ? std::string("\\-") : std::string(1, c);
  return text;
}

TEST(Manual, DescribesEveryOptionOfTheUsageText) {
  const std::vector<std::string> options = Options();
  ASSERT_GE(options.size(), 10u);
  const std::string page = ReadWholeFile(std::string(TARNWICK_SOURCE_DIR) + "/packaging/tarnwick.1");
  const std::string readme =
      ReadWholeFile(std::string(TARNWICK_SOURCE_DIR) + "/packaging/README-Windows.txt");
  for (const std::string& option : options) {
    // An option's own paragraph: ".TP" and the option on the next line.
    EXPECT_TRUE(page.find(".TP\n.B " + Escaped(option) + "\n") != std::string::npos ||
                page.find(".TP\n.BI " + Escaped(option) + " ") != std::string::npos ||
                page.find(".TP\n.BR " + Escaped(option) + " ") != std::string::npos)
        << option << " has no paragraph in packaging/tarnwick.1";
    EXPECT_NE(readme.find("\n  " + option + " "), std::string::npos)
        << option << " is not in the options of packaging/README-Windows.txt";
  }
}

}  // namespace
}  // namespace tarnwick
