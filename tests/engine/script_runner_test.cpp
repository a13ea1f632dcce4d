#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/reg_object.h"
#include "engine/script_parser.h"
#include "platform/allocation_hook.h"
#include "support/nested_blocks.h"
#include "support/registry_dump.h"
#include "support/registry_keys.h"
#include "support/store_test.h"
#include "support/wide_text.h"

namespace {

namespace testing_hooks = platform::registry_testing;
using platform::HKEY_CURRENT_USER;
using Refusal = testing_hooks::Refusal;

const HRESULT kNestingTooDeep = HRESULT_FROM_WIN32(platform::ERROR_STACK_OVERFLOW);

HRESULT RunText(const std::u16string& script, ScriptMode mode = ScriptMode::kRegister) {
  CRegObject registrar;
  CScriptParser parser(&registrar);
  const HRESULT hr = parser.RunScript(script.c_str(), mode);
  // Never left inside the released expanded text: cleared with it, or still
  // in the script where a failed expansion stopped.
  const LPCWSTR cursor = parser.Cursor();
  EXPECT_TRUE(cursor == nullptr ||
              (cursor >= script.c_str() && cursor <= script.c_str() + script.size()));
  return hr;
}

class ScriptRunnerTest : public StoreTest {};

TEST_F(ScriptRunnerTest, EmptyAndBlankScripts) {
  EXPECT_EQ(RunText(u""), S_OK);
  EXPECT_EQ(RunText(u" \t\r\n  "), DISP_E_EXCEPTION);
  EXPECT_EQ(RunText(u"", ScriptMode::kRemove), S_OK);
  EXPECT_EQ(RegistryDump(), "");
}

TEST_F(ScriptRunnerTest, EveryRootNameInAnyCase) {
  const struct {
    const char16_t* name;
    std::uintptr_t root;
  } rows[] = {
      {u"HKCR", 0x80000000u},
      {u"HKCU", 0x80000001u},
      {u"HKLM", 0x80000002u},
      {u"HKU", 0x80000003u},
      {u"HKPD", 0x80000004u},
      {u"HKDD", 0x80000006u},
      {u"HKCC", 0x80000005u},
      {u"HKEY_CLASSES_ROOT", 0x80000000u},
      {u"HKEY_CURRENT_USER", 0x80000001u},
      {u"HKEY_LOCAL_MACHINE", 0x80000002u},
      {u"HKEY_USERS", 0x80000003u},
      {u"HKEY_PERFORMANCE_DATA", 0x80000004u},
      {u"HKEY_DYN_DATA", 0x80000006u},
      {u"HKEY_CURRENT_CONFIG", 0x80000005u},
  };
  for (const auto& row : rows) {
    std::u16string lower(row.name);
    for (char16_t& unit : lower) unit = (unit >= u'A' && unit <= u'Z') ? unit + 32 : unit;
    for (const std::u16string& name : {std::u16string(row.name), lower}) {
      testing_hooks::ResetStore();
      EXPECT_EQ(RunText(name + u" { k = s '" + name + u"' }"), S_OK) << NarrowAscii(name);
      for (std::uintptr_t root = 0x80000000u; root <= 0x80000006u; ++root) {
        const std::string expected =
            root == row.root ? "k\nk|@=\"" + NarrowAscii(name) + "\"\n" : std::string();
        EXPECT_EQ(RegistryDump(platform::PredefinedKey(root)), expected)
            << NarrowAscii(name) << " " << root;
      }
    }
  }
}

TEST_F(ScriptRunnerTest, RootStatements) {
  const struct {
    const char16_t* script;
    HRESULT hr;
    const char* tree;
  } cases[] = {
      {u"HKCU { a }", S_OK, "a\n"},
      {u"\r\n HKCU {\r\n a\r\n }\r\n\r\n", S_OK, "a\n"},
      {u"HKCU { a } HKCU { b }", S_OK, "a\nb\n"},
      {u"HKCU{ a }", DISP_E_EXCEPTION, ""},  // a root name of five characters
      {u"HKCU {a }", S_OK, ""},              // "{a" opens the block; "}" ends it
      {u"HKCU = s x", DISP_E_EXCEPTION, ""},
      {u"HKCU", DISP_E_EXCEPTION, ""},
      {u"HKCU { a } HKCU", DISP_E_EXCEPTION, "a\n"},
      {u"HKCU { a } HKXX { b }", DISP_E_EXCEPTION, "a\n"},
      {u"HKCU { a } }", DISP_E_EXCEPTION, "a\n"},
  };
  for (const auto& c : cases) {
    testing_hooks::ResetStore();
    EXPECT_EQ(RunText(c.script), c.hr) << NarrowAscii(c.script);
    EXPECT_EQ(RegistryDump(), c.tree) << NarrowAscii(c.script);
  }
}

TEST_F(ScriptRunnerTest, AFailedRootBlockIsRolledBackAndTheOnesBeforeItStay) {
  SeedKey(HKEY_CURRENT_USER, u"existing");
  EXPECT_EQ(RunText(u"HKCU { a = s 1 } HKCU { b { c } Val v = s 2 existing d\\e }"),
            DISP_E_EXCEPTION);
  // The second block's keys and value are gone. "existing" was there before;
  // the rollback cannot tell, and an empty key that the block names goes.
  EXPECT_EQ(RegistryDump(), "a\na|@=\"1\"\n");
}

TEST_F(ScriptRunnerTest, RollbackStartsAtTheFirstStatementOfTheRootBlock) {
  EXPECT_EQ(RunText(u"HKCU { Val rv = s 1 x { Val xv = s 2 y { z { bad\\name } } } w }"),
            DISP_E_EXCEPTION);
  // The root block's own value went; the rollback then stopped at the same
  // failure, so the keys on the way down to it stay, and w was never reached.
  EXPECT_EQ(RegistryDump(), "x\nx\\y\nx\\y\\z\n");
}

TEST_F(ScriptRunnerTest, TheRollbacksOwnFailureNeverReplacesTheFirst) {
  // r can be opened for reading only, and refuses its deletion.
  SeedKey(HKEY_CURRENT_USER, u"r");
  testing_hooks::SetKeyRefusal(HKEY_CURRENT_USER, u"r", Refusal::kWrite);
  EXPECT_EQ(RunText(u"HKCU { a r bad\\name }"), DISP_E_EXCEPTION);
  testing_hooks::SetKeyRefusal(HKEY_CURRENT_USER, u"r", Refusal::kNone);
  EXPECT_EQ(RegistryDump(), "r\n");
}

TEST_F(ScriptRunnerTest, RemoveModeHasNoRollback) {
  SeedKey(HKEY_CURRENT_USER, u"a");
  SeedKey(HKEY_CURRENT_USER, u"b");
  EXPECT_EQ(RunText(u"HKCU { a b\\c }", ScriptMode::kRemove), DISP_E_EXCEPTION);
  EXPECT_EQ(RegistryDump(), "b\n");
  EXPECT_EQ(RunText(u"HKCU { b }", ScriptMode::kRemove), S_OK);
  EXPECT_EQ(RegistryDump(), "");
}

TEST_F(ScriptRunnerTest, ExpansionFailureIsTheResultAndWritesNothing) {
  EXPECT_EQ(RunText(u"HKCU { %UNDEFINED% }"), DISP_E_EXCEPTION);
  EXPECT_EQ(RegistryDump(), "");
  CRegObject registrar;
  ASSERT_EQ(registrar.DefineReplacement(u"NAME", u"expanded"), S_OK);
  CScriptParser parser(&registrar);
  EXPECT_EQ(parser.RunScript(u"HKCU { %NAME% = s '100%%' }", ScriptMode::kRegister), S_OK);
  EXPECT_EQ(RegistryDump(), "expanded\nexpanded|@=\"100%\"\n");
}

TEST_F(ScriptRunnerTest, EveryWayOutOfTheRun) {
  // The leak checker of the sanitizer build sees an expanded text that one of
  // these ways out would leave behind.
  const struct {
    const char16_t* script;
    HRESULT hr;
  } cases[] = {
      {u"", S_OK},
      {u"  ", DISP_E_EXCEPTION},
      {u"HKCU { a }", S_OK},
      {u"HKXX { }", DISP_E_EXCEPTION},
      {u"HKCU x", DISP_E_EXCEPTION},
      {u"HKCU { a\\b }", DISP_E_EXCEPTION},
      {u"HKCU { a = d x }", DISP_E_TYPEMISMATCH},
  };
  for (const auto& c : cases) {
    testing_hooks::ResetStore();
    EXPECT_EQ(RunText(c.script), c.hr) << NarrowAscii(c.script);
    EXPECT_EQ(RegistryDump(), c.hr == S_OK && c.script[0] != 0 ? "a\n" : "")
        << NarrowAscii(c.script);
  }
  // Expansion that fails hands back nothing to release; its result is the run's.
  testing_hooks::ResetStore();
  platform::allocation_hook::FailEveryAllocation();
  const HRESULT hr = RunText(u"HKCU { a = s '100%%' }");
  platform::allocation_hook::StopFailing();
  EXPECT_EQ(hr, E_OUTOFMEMORY);
  EXPECT_EQ(RegistryDump(), "");
}

// The owner of the text may free it as soon as the run has expanded it: the
// run then reads its own copy only. A text without a percent sign is read to
// the end, and a text that failed to expand has no copy.
TEST_F(ScriptRunnerTest, TellsTheTextsOwnerWhenItIsNotReadAnyMore) {
  class CSpoilingOwner : public IScriptTextOwner {
   public:
    explicit CSpoilingOwner(std::u16string& text) : text(text) {}
    void ReleaseScriptText() override {
      ++calls;
      std::fill(text.begin(), text.end(), u'}');  // what a freed text might hold
    }
    bool MayHoldPercentSign() const override { return true; }
    std::u16string& text;
    int calls = 0;
  };
  const struct {
    std::u16string script;
    HRESULT hr;
    int calls;
    std::string tree;
  } cases[] = {
      {u"HKCU { a = s '100%%' { b } }", S_OK, 1, "a\na|@=\"100%\"\na\\b\n"},
      {u"HKCU { a { b } }", S_OK, 0, "a\na\\b\n"},
      {u"HKCU { a = s '%UNDEFINED%' }", DISP_E_EXCEPTION, 0, ""},
  };
  for (const auto& c : cases) {
    testing_hooks::ResetStore();
    std::u16string text = c.script;
    CSpoilingOwner owner(text);
    CRegObject registrar;
    CScriptParser parser(&registrar);
    EXPECT_EQ(parser.RunScript(text.c_str(), ScriptMode::kRegister, &owner), c.hr);
    EXPECT_EQ(owner.calls, c.calls) << NarrowAscii(c.script);
    EXPECT_EQ(RegistryDump(), c.tree) << NarrowAscii(c.script);
  }
}

TEST_F(ScriptRunnerTest, AScriptWithoutPercentSignsIsWalkedWhereItIs) {
  // Nothing to expand, so nothing to allocate: the run needs no memory of the
  // engine's own and gives what an expanded copy would.
  platform::allocation_hook::FailEveryAllocation();
  const HRESULT hr = RunText(u"HKCU { a = s 'b' { c } }");
  platform::allocation_hook::StopFailing();
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(RegistryDump(), "a\na|@=\"b\"\na\\c\n");
}

std::u16string NestedScript(int levels) { return u"HKCU { " + NestedBlocks(levels); }

// Runs `body` on a thread with the stack of a Windows console program.
template <typename Body>
void OnOneMegabyteStack(Body body) {
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 1 << 20), 0);
  pthread_t thread;
  auto entry = [](void* argument) -> void* {
    (*static_cast<Body*>(argument))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, entry, &body), 0);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attributes);
}

TEST_F(ScriptRunnerTest, NestingWithinTheBoundWorksOnAOneMegabyteStack) {
  HRESULT registered = E_FAIL;
  HRESULT removed = E_FAIL;
  OnOneMegabyteStack([&] {
    registered = RunText(NestedScript(kMaxBlockDepth));
    removed = RunText(NestedScript(kMaxBlockDepth), ScriptMode::kRemove);
  });
  EXPECT_EQ(registered, S_OK);
  EXPECT_EQ(removed, S_OK);
  EXPECT_EQ(RegistryDump(), "");
}

TEST_F(ScriptRunnerTest, DeeperNestingFailsInTheWalkAndInTheRollback) {
  for (int levels : {kMaxBlockDepth + 1, 100000}) {
    testing_hooks::ResetStore();
    HRESULT registered = E_FAIL;
    HRESULT removed = E_FAIL;
    OnOneMegabyteStack([&] {
      registered = RunText(NestedScript(levels));
      removed = RunText(NestedScript(levels), ScriptMode::kRemove);
    });
    EXPECT_EQ(registered, kNestingTooDeep) << levels;
    EXPECT_EQ(removed, kNestingTooDeep) << levels;
    EXPECT_EQ(testing_hooks::OpenHandleCount(), 0u) << levels;
  }
}

}  // namespace
