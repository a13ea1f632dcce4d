// The store file survives a writer that dies at any moment of its write-back.
// Writers run in forked children; the test process then reads the file back
// through the registry functions, as the next run of the tool would. (A
// write-back that fails is tested with the store session itself,
// in registry_session_test.cpp.)
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <thread>

#include "platform/registry.h"
#include "support/registry_testing.h"
#include "support/file_store_test.h"
#include "support/registry_keys.h"
#include "support/wide_text.h"

namespace {

using namespace platform;

constexpr int kKeys = 1500;
constexpr const char16_t* kTop = u"ZurregCrash";

std::u16string KeyName(int index) { return WidenAscii("key" + std::to_string(index)); }

// Writes generation after generation of a large tree, each in one session,
// so each ends in a write-back of the whole file. Runs until killed.
[[noreturn]] void WriteGenerationsUntilKilled(DWORD firstGeneration) {
  const std::u16string padding(200, u'p');
  for (DWORD generation = firstGeneration;; ++generation) {
    HKEY top = nullptr;
    if (CreateKey(HKEY_CURRENT_USER, kTop, &top) != ERROR_SUCCESS) ::_exit(2);
    for (int i = 0; i < kKeys; ++i) {
      HKEY key = nullptr;
      if (CreateKey(top, KeyName(i).c_str(), &key) != ERROR_SUCCESS) ::_exit(3);
      RegSetValueExW(key, u"Generation", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&generation),
                     sizeof generation);
      RegSetValueExW(key, u"Padding", 0, REG_SZ, reinterpret_cast<const BYTE*>(padding.c_str()),
                     static_cast<DWORD>((padding.size() + 1) * sizeof(char16_t)));
      RegCloseKey(key);
    }
    RegCloseKey(top);
    EndRegistrySession();
  }
}

// The generation that every key of the file holds; 0 when there is no tree
// yet. Fails the test when the file does not load or mixes generations.
DWORD WholeGeneration() {
  HKEY top = nullptr;
  const LONG opened = RegOpenKeyExW(HKEY_CURRENT_USER, kTop, 0, KEY_READ, &top);
  if (opened != ERROR_SUCCESS) EndRegistrySession();
  if (opened == ERROR_FILE_NOT_FOUND) return 0;
  EXPECT_EQ(opened, ERROR_SUCCESS) << "the store file does not load";
  if (opened != ERROR_SUCCESS) return 0;

  DWORD common = 0;
  int complete = 0;
  for (int i = 0; i < kKeys; ++i) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(top, KeyName(i).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) break;
    DWORD generation = 0;
    DWORD size = sizeof generation;
    DWORD type = 0;
    const LONG read = RegQueryValueExW(key, u"Generation", nullptr, &type,
                                       reinterpret_cast<BYTE*>(&generation), &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS) break;
    if (i == 0) common = generation;
    if (generation != common) break;
    ++complete;
  }
  RegCloseKey(top);
  EndRegistrySession();  // before the next writer starts
  EXPECT_EQ(complete, kKeys) << "a torn tree of generation " << common;
  return common;
}

TEST_F(FileStoreTest, AWriterKilledAtAnyMomentLeavesTheOldOrTheNewFileWhole) {
  std::mt19937 random(1231);
  DWORD lastGeneration = 0;
  int killsDuringWriteBack = 0;
  int kills = 0;
  // Until enough kills have struck inside a write-back (a temporary file is
  // left behind), within a bound.
  for (; kills < 300 && killsDuringWriteBack < 12; ++kills) {
    const std::size_t leftoversBefore = StrayFiles();
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) WriteGenerationsUntilKilled(lastGeneration + 1);

    std::this_thread::sleep_for(std::chrono::microseconds(
        kills == 0 ? 300000 : std::uniform_int_distribution<int>(1000, 60000)(random)));
    ::kill(writer, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;

    if (StrayFiles() > leftoversBefore) ++killsDuringWriteBack;
    const DWORD generation = WholeGeneration();
    if (HasFailure()) return;
    EXPECT_GE(generation, lastGeneration) << "an older file came back";
    lastGeneration = generation;
  }
  EXPECT_GT(lastGeneration, 0u) << "no generation was ever written";
  EXPECT_GT(killsDuringWriteBack, 0) << "no kill struck a write-back in " << kills << " tries";
}

}  // namespace
