/*
 * Sets up the fake Windows machine and checks it after each test. SetUpShippedMachine resets the
 * fake and then adds scripts, files, keys and the console. ProgramTest runs it before a test and
 * notes the live heap blocks; afterwards it reports broken contracts, leaks and a changed block
 * count, and resets the fake again. Value data is built byte by byte, low byte first, whatever the
 * host's byte order.
 */
#include "support/win32_layer/fake_machine.h"

#include <fstream>
#include <iterator>

#include "platform/allocation_hook.h"

namespace win32_layer {
namespace {

using win32_fake::Root;

std::string ReadFileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "  " + line + "\n";
  return text;
}

}  // namespace

std::u16string Utf16(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// The data ends with a two-byte terminator, which counts towards its size: the text A gives the
// bytes 41 00 00 00.
win32_fake::Value StringValue(std::u16string_view text) {
  win32_fake::Value value{1 /* REG_SZ */, {}};
  for (const char16_t unit : text) {
    value.data.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    value.data.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  value.data.insert(value.data.end(), {0, 0});
  return value;
}

// The number 0x12345678 gives the bytes 78 56 34 12.
win32_fake::Value DwordValue(std::uint32_t number) {
  return {4 /* REG_DWORD */,
          {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
           static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 24)}};
}

// A script that cannot be read comes back empty, which SetUpShippedMachine turns into a test
// failure.
std::string ShippedScript(std::string_view name) {
  return ReadFileBytes(std::string(ZURREG_SCRIPTS_DIR) + "/" + std::string(name) + ".rgs");
}

void PutScript(std::string_view name, std::string_view bytes) {
  win32_fake::PutFile(std::u16string(kToolFolder) + u"\\" + Utf16(name) + u".rgs", bytes);
}

void SetUpShippedMachine() {
  win32_fake::Reset();
  for (const char* script :
       {"ZURShellExt_Core", "NativeDocument", "NativeFileType", "StitchFileType"}) {
    const std::string bytes = ShippedScript(script);
    // A fatal assertion returns from the function it stands in, which therefore has to return
    // void.
    ASSERT_FALSE(bytes.empty()) << "cannot read the shipped script " << script;
    PutScript(script, bytes);
  }
  win32_fake::SetCurrentDirectory(kToolFolder);
  win32_fake::PutFile(kExtensionServer, "MZ");
  win32_fake::SeedKey(Root::kClassesRoot, u"CLSID");
  win32_fake::SeedKey(
      Root::kLocalMachine,
      u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PropertySystem\\PropertyHandlers");
  win32_fake::SeedValue(Root::kLocalMachine, kApprovedList, kForeignApproval,
                        StringValue(u"Other previewer"));
  win32_fake::SetStandardOutput(win32_fake::Output::kConsole);
  win32_fake::SetStandardInput(win32_fake::Input::kConsoleInLineMode, u"\r\n");
}

void ProgramTest::SetUp() {
  SetUpShippedMachine();
  // Counted after the setup, so that blocks the machine itself holds are not taken for the tool's.
  liveBlocksBefore = platform::allocation_hook::LiveBlockCount();
}

void ProgramTest::TearDown() {
  // Violations and leaks are fetched before the final Reset, which starts the fake afresh.
  const std::vector<std::string> violations = win32_fake::Violations();
  EXPECT_TRUE(violations.empty()) << "broken contracts of the Windows API:\n" << Lines(violations);
  const std::vector<std::string> leaks = win32_fake::Leaks();
  EXPECT_TRUE(leaks.empty()) << "left open:\n" << Lines(leaks);
  EXPECT_EQ(platform::allocation_hook::LiveBlockCount(), liveBlocksBefore)
      << "heap blocks of the tool left";
  win32_fake::Reset();  // frees what a failing run left
}

}  // namespace win32_layer
