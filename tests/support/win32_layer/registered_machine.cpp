#include "support/win32_layer/registered_machine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "support/win32_layer/fake_machine.h"

namespace win32_layer {
namespace {

// The helper program's output for these arguments, run once per test program.
std::string RegistryTextAfter(const std::string& programs) {
  static std::map<std::string, std::string> printed;
  const auto known = printed.find(programs);
  if (known != printed.end()) return known->second;
  const std::string command = std::string(ZURREG_WIN32_LAYER_REGISTERED_MACHINE) + " " + programs;
  std::FILE* output = popen(command.c_str(), "r");
  if (output == nullptr) {
    ADD_FAILURE() << "cannot start " << command;
    return "";
  }
  std::string text;
  char buffer[4096];
  for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, output)) > 0;) {
    text.append(buffer, count);
  }
  if (pclose(output) != 0 || text.empty()) {
    ADD_FAILURE() << command << " failed";
    return "";
  }
  return printed[programs] = text;
}

}  // namespace

void SetUpShippedMachineAfter(EarlierRuns runs) {
  SetUpShippedMachine();
  const std::string text =
      RegistryTextAfter(runs == EarlierRuns::kZurreg ? "zurreg" : "zurreg zurunreg");
  win32_fake::LoadRegistryText(text);
  // What the helper printed is all there is to the registry it left.
  EXPECT_EQ(win32_fake::RegistryText(), text);
}

}  // namespace win32_layer
