// Runs zurreg and zurunreg, in the order named by the arguments ("zurreg", "zurunreg"), on a
// fresh shipped fake machine and prints its registry (win32_fake::RegistryText). Fails when a
// run did not take every item or broke a contract of the Windows API.

#include <iostream>
#include <string>

#include "registration/registration_run.h"
#include "support/registration_items.h"
#include "support/win32_layer/fake_machine.h"

int main(int argc, char** argv) {
  win32_layer::SetUpShippedMachine();
  for (int i = 1; i < argc; ++i) {
    const std::string program = argv[i];
    const bool unregister = program == "zurunreg";
    if (!unregister && program != "zurreg") {
      std::cerr << "usage: registered_machine [zurreg|zurunreg]...\n";
      return 1;
    }
    win32_fake::SetStandardOutput(win32_fake::Output::kRedirectedToFile);
    win32_fake::SetStandardInput(win32_fake::Input::kNone);
    RunRegistration(unregister ? RunDirection::kUnregister : RunDirection::kRegister);
    const std::string report = unregister ? UnregistrationReportWithEveryItem("successful")
                                          : ReportWithEveryItem("successful");
    if (win32_fake::OutputText() != report) {
      std::cerr << program << " reported:\n" << win32_fake::OutputText();
      return 1;
    }
  }
  for (const std::string& fault : win32_fake::Violations()) std::cerr << fault << "\n";
  for (const std::string& fault : win32_fake::Leaks()) std::cerr << fault << "\n";
  if (!win32_fake::Violations().empty() || !win32_fake::Leaks().empty()) return 1;
  std::cout << win32_fake::RegistryText();
  return 0;
}
