#pragma once
// The fake Windows machine on which the Windows layer's tests run the programs
// (tests/platform/win32/): the shipped scripts in the tool's folder, which is the current
// directory, the keys that every Windows system has, and a console where the user presses
// Enter at the prompt. A test changes what it is about and runs the program; at its end the
// fixture fails the test on any broken contract of a Win32 call and on anything left open.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "fake_system.h"

namespace win32_layer {

inline constexpr std::u16string_view kToolFolder = u"C:\\Program Files\\ZUR\\Setup";
// The shell extension's server, which the core script names; installed on the machine.
inline constexpr std::u16string_view kExtensionServer = u"C:\\Program Files\\ZUR\\ZURShellExt.dll";
inline constexpr std::u16string_view kExtensionClass = u"{6D3E2049-8323-4109-9F92-869E27357C61}";
inline constexpr std::u16string_view kApprovedList =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";
// Another program's entry in the approved list, which no run may touch.
inline constexpr std::u16string_view kForeignApproval = u"{0F0F0F0F-0000-4000-8000-000000000001}";

// A fresh machine as described above.
void SetUpShippedMachine();

// The bytes of a shipped script (its name without ".rgs"), and putting a script of that name
// in the tool's folder.
std::string ShippedScript(std::string_view name);
void PutScript(std::string_view name, std::string_view bytes);

// What RegSetValueExW stores for a string and for a DWORD.
win32_fake::Value StringValue(std::u16string_view text);
win32_fake::Value DwordValue(std::uint32_t number);

std::u16string Utf16(std::string_view ascii);

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // No broken contract, no handle, COM block or critical section left, no heap block of the
  // tool's own left.
  void TearDown() override;

 private:
  std::int64_t liveBlocksBefore = 0;
};

}  // namespace win32_layer
