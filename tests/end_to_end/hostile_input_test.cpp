// Hostile script files through the built tool. Whatever the core script holds,
// the run prints one report line per item and the prompt and ends with status
// 0; the items after it, run from the shipped scripts, are not disturbed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/end_to_end/run_tool.h"
#include "support/end_to_end/store_text.h"
#include "support/temp_dir.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

// A small machine: the tool must get along with 2 GiB of address space, the
// 100 MB script included. (The sanitizers reserve far more address space for
// themselves, so their build runs without the limit.)
constexpr rlim_t kSmallMachineBytes = rlim_t{2} << 30;

class AddressSpaceLimit {
 public:
  explicit AddressSpaceLimit(rlim_t bytes) {
    getrlimit(RLIMIT_AS, &saved);
    if (kUnderAddressSanitizer) return;
    rlimit limited = saved;
    limited.rlim_cur = std::min(bytes, saved.rlim_max);
    active = setrlimit(RLIMIT_AS, &limited) == 0;
  }
  ~AddressSpaceLimit() {
    if (active) setrlimit(RLIMIT_AS, &saved);
  }
  AddressSpaceLimit(const AddressSpaceLimit&) = delete;
  AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

 private:
  rlimit saved{};
  bool active = false;
};

std::string RandomBytes(std::size_t count) {
  std::mt19937 random(20261231);
  std::string bytes(count, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  return bytes;
}

std::string Repeated(const std::string& piece, std::size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

std::string NestedBlocks(std::size_t depth) {
  return "HKCU { zurreg_deep " + Repeated("k { ", depth) + Repeated("} ", depth) + "}\n";
}

std::string HugeScript() {
  // 100 MB of blanks between two root blocks: the second one is reached only
  // when the whole file was read, converted and expanded.
  const std::string filler = Repeated(Repeated(" ", 1023) + "\n", 100 * 1024);
  return "HKCU { zurreg_big_start }\n" + filler + "HKCU { zurreg_big_end }\n";
}

std::string ManyRootBlocks(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    text += "HKCU { zurreg_roots { val n = d " + std::to_string(i) + " } }\n";
  }
  return text;
}

std::string Utf16WithByteOrderMark(const std::string& ascii) {
  std::string bytes = "\xFF\xFE";
  for (char c : ascii) {
    bytes.push_back(c);
    bytes.push_back('\0');
  }
  return bytes;
}

constexpr const char* kAnyStatus = "";

struct HostileCase {
  const char* name;
  std::function<void(const std::filesystem::path& folder)> makeCoreScript;
  // The core item's status; kAnyStatus where only its form is fixed.
  const char* coreStatus;
  // Text that the store file holds afterwards, if any.
  const char* storedText;
};

void PrintTo(const HostileCase& hostile, std::ostream* out) { *out << hostile.name; }

void WriteCore(const std::filesystem::path& folder, const std::string& content) {
  std::filesystem::remove_all(folder / "ZURShellExt_Core.rgs");
  std::ofstream(folder / "ZURShellExt_Core.rgs", std::ios::binary) << content;
}

std::vector<HostileCase> HostileCases() {
  return {
      {"RandomBytes", [](auto& f) { WriteCore(f, RandomBytes(64 * 1024)); }, kAnyStatus, nullptr},
      {"OnlyAnOpeningBrace", [](auto& f) { WriteCore(f, "{"); }, "failed (ERROR 0x80020009)",
       nullptr},
      {"HundredThousandNestedBlocks", [](auto& f) { WriteCore(f, NestedBlocks(100000)); },
       "failed (ERROR 0x800703E9)", nullptr},
      {"HundredMegabyteScript", [](auto& f) { WriteCore(f, HugeScript()); }, "successful",
       "[HKEY_CURRENT_USER\\zurreg_big_end]\n"},
      {"TokenOfTenMillionUnits",
       [](auto& f) { WriteCore(f, "HKCU { " + std::string(10'000'000, 'a') + " }"); },
       "failed (ERROR 0x80020009)", nullptr},
      {"ThousandsOfRootBlocks", [](auto& f) { WriteCore(f, ManyRootBlocks(2000)); }, "successful",
       "[HKEY_CURRENT_USER\\zurreg_roots]\n\"n\"=dword:000007cf\n"},
      {"Utf16File",
       [](auto& f) { WriteCore(f, Utf16WithByteOrderMark("HKCU { zurreg_utf16 }\r\n")); },
       "failed (ERROR 0x80020009)", nullptr},
      {"FolderInPlaceOfTheFile",
       [](auto& f) {
         std::filesystem::remove(f / "ZURShellExt_Core.rgs");
         std::filesystem::create_directory(f / "ZURShellExt_Core.rgs");
       },
       "failed (ERROR 0x80070005)", nullptr},
      {"FifoInPlaceOfTheFile",
       [](auto& f) {
         std::filesystem::remove(f / "ZURShellExt_Core.rgs");
         ASSERT_EQ(mkfifo((f / "ZURShellExt_Core.rgs").c_str(), 0600), 0);
       },
       "failed (ERROR 0x800700DE)", nullptr},
      {"DeviceInPlaceOfTheFile",
       [](auto& f) {
         std::filesystem::remove(f / "ZURShellExt_Core.rgs");
         std::filesystem::create_symlink("/dev/zero", f / "ZURShellExt_Core.rgs");
       },
       "failed (ERROR 0x800700DE)", nullptr},
  };
}

std::vector<std::string> Lines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class HostileInput : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileInput, GivesEveryReportLineThePromptAndStatusZero) {
  const HostileCase& hostile = GetParam();
  const TempDir folder;
  const TempDir state;
  CopyShippedScripts(folder.Path());
  hostile.makeCoreScript(folder.Path());

  ToolRun run;
  {
    const AddressSpaceLimit smallMachine(kSmallMachineBytes);
    run = RunTool(folder.Path(), state.Path() / "registry.reg");
  }

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errorOutput, "");
  const std::vector<std::string> lines = Lines(run.output);
  ASSERT_EQ(lines.size(), 32u) << run.output.substr(0, 4000);
  if (hostile.coreStatus == kAnyStatus) {
    EXPECT_TRUE(lines[0] == "Registered ZURShellExt_Core successful" ||
                lines[0].rfind("Registered ZURShellExt_Core failed (ERROR 0x", 0) == 0)
        << lines[0];
  } else {
    EXPECT_EQ(lines[0], std::string("Registered ZURShellExt_Core ") + hostile.coreStatus);
  }
  for (std::size_t item = 1; item < 31; ++item) {
    EXPECT_TRUE(lines[item].rfind("Registered ", 0) == 0 && lines[item].size() > 11 &&
                lines[item].compare(lines[item].size() - 11, 11, " successful") == 0)
        << "item " << item + 1 << ": " << lines[item];
  }
  EXPECT_EQ(lines[31], "Press Enter to finish...");

  const std::string store = ReadWholeFile(state.Path() / "registry.reg");
  if (hostile.storedText != nullptr) {
    EXPECT_NE(store.find(hostile.storedText), std::string::npos) << store.substr(0, 4000);
  }
  if (std::string(hostile.coreStatus).rfind("failed", 0) == 0) {
    // Every key these scripts name begins with "zurreg": the rollback took them back.
    for (const auto& [key, lines] : WithoutJournal(ParseStoreText(store))) {
      EXPECT_EQ(key.find("\\zurreg"), std::string::npos) << key;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, HostileInput, ::testing::ValuesIn(HostileCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Standard output is a pipe whose reader has gone (as in "zurreg | head -1"):
// the report cannot be written, but every item must still run, and the exit
// status stays 0.
TEST(HostileOutput, AReaderThatGoesAwayStopsNoItem) {
  const TempDir folder;
  const TempDir state;
  CopyShippedScripts(folder.Path());
  const std::string store = (state.Path() / "registry.reg").string();

  int output[2];
  ASSERT_EQ(::pipe(output), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGPIPE, SIG_DFL);  // as a shell starts a program, whatever this process does
    const int input = ::open("/dev/null", O_RDONLY);
    if (input < 0 || ::dup2(input, 0) < 0 || ::dup2(output[1], 1) < 0 ||
        ::chdir(folder.Path().c_str()) != 0 || ::setenv("ZURREG_STORE", store.c_str(), 1) != 0) {
      ::_exit(127);
    }
    ::close(output[0]);
    ::close(output[1]);
    ::execl(ZURREG_BINARY, ZURREG_BINARY, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(output[0]);  // the reader goes before the first line
  ::close(output[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);

  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << (WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                              : "exit status " + std::to_string(WEXITSTATUS(status)));
  // The last item's key: the run went all the way.
  EXPECT_NE(ReadWholeFile(store).find("[HKEY_CLASSES_ROOT\\.jpx\\ShellEx\\"), std::string::npos);
}

}  // namespace
