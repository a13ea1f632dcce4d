#include "engine/key_block.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "engine/reg_object.h"
#include "engine/script_parser.h"
#include "support/built_locale.h"
#include "support/nested_blocks.h"
#include "support/registry_dump.h"
#include "support/registry_keys.h"
#include "support/store_test.h"
#include "support/wide_text.h"

namespace {

namespace testing_hooks = platform::registry_testing;
using platform::HKEY_CURRENT_USER;
using Refusal = testing_hooks::Refusal;

const HRESULT kInvalidHandle = HRESULT_FROM_WIN32(platform::ERROR_INVALID_HANDLE);
const HRESULT kAccessDenied = HRESULT_FROM_WIN32(platform::ERROR_ACCESS_DENIED);
const HRESULT kNestingTooDeep = HRESULT_FROM_WIN32(platform::ERROR_STACK_OVERFLOW);

struct WalkResult {
  HRESULT hr;
  std::string token;  // the token buffer afterwards
  std::string rest;   // the text after the cursor
};

// Walks `text` as the statements of a block below HKEY_CURRENT_USER, the
// cursor standing just after the block's "{".
WalkResult Walk(const std::u16string& text, WalkMode mode) {
  CRegObject registrar;
  CScriptParser parser(&registrar);
  parser.SetCursor(text.c_str());
  WCHAR token[kTokenBufferUnits] = u"{";
  const HRESULT hr = parser.ApplyKeyBlock(token, HKEY_CURRENT_USER, mode);
  return {hr, NarrowAscii(token), NarrowAscii(parser.Cursor())};
}

// Entries "path" seed a key, "path|name=text" a string value ("@": default).
void Seed(std::initializer_list<const char*> entries) {
  for (const std::string entry : entries) {
    const std::size_t bar = entry.find('|');
    if (bar == std::string::npos) {
      SeedKey(HKEY_CURRENT_USER, WidenAscii(entry));
      continue;
    }
    const std::size_t equals = entry.find('=', bar);
    std::string name = entry.substr(bar + 1, equals - bar - 1);
    if (name == "@") name.clear();
    SeedString(HKEY_CURRENT_USER, WidenAscii(entry.substr(0, bar)), WidenAscii(name),
               WidenAscii(entry.substr(equals + 1)));
  }
}

struct WalkCase {
  std::initializer_list<const char*> seed;
  const char16_t* text;
  HRESULT hr;
  const char* tree;  // RegistryDump() afterwards
  const char* rest = nullptr;
};

class KeyBlockTest : public StoreTest {
 protected:
  void RunCases(std::initializer_list<WalkCase> cases, WalkMode mode) {
    for (const WalkCase& c : cases) {
      testing_hooks::ResetStore();
      Seed(c.seed);
      const WalkResult result = Walk(c.text, mode);
      const std::string text = NarrowAscii(c.text);
      EXPECT_EQ(result.hr, c.hr) << text;
      EXPECT_EQ(RegistryDump(), c.tree) << text;
      if (c.rest != nullptr) {
        EXPECT_EQ(result.rest, c.rest) << text;
      }
      if (c.hr == S_OK) {
        EXPECT_EQ(result.token.substr(0, 1), "}") << text;
      }
      EXPECT_EQ(testing_hooks::OpenHandleCount(), 0u) << text;
    }
  }
};

TEST(IsRemovableKeyName, ProtectedNamesInAnyCaseAndWholeOnly) {
  const struct {
    const char16_t* name;
    bool removable;
  } cases[] = {
      {u"AppID", false},     {u"CLSID", false},     {u"Component Categories", false},
      {u"FileType", false},  {u"Interface", false}, {u"Hardware", false},
      {u"Mime", false},      {u"SAM", false},       {u"SECURITY", false},
      {u"SYSTEM", false},    {u"Software", false},  {u"TypeLib", false},
      {u"clsid", false},     {u"SOFTWARE", false},  {u"component categories", false},
      {u"CLSIDs", true},     {u"Soft", true},       {u"Component", true},
      {u"", true},           {u"UX.Document", true}, {u" CLSID", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsRemovableKeyName(c.name), c.removable) << NarrowAscii(c.name);
  }
}

// The registry compares key names ordinally: in a language where "i" and "I"
// are two letters, "Clsid" is still the protected CLSID.
TEST(IsRemovableKeyName, ProtectedWhateverTheUsersLanguage) {
  const BuiltLocale turkish("tr_TR", "UTF-8");
  if (!turkish.Failure().empty()) GTEST_SKIP() << turkish.Failure();
  for (const LPCWSTR name : {u"Clsid", u"cLsId", u"clsid", u"filetype", u"mime", u"interface", u"Appid"}) {
    EXPECT_FALSE(IsRemovableKeyName(name)) << NarrowAscii(name);
  }
  EXPECT_TRUE(IsRemovableKeyName(u"Clsids"));
}

TEST_F(KeyBlockTest, StatementFormsInRegisterMode) {
  RunCases(
      {
          {{}, u"}", S_OK, "", ""},
          {{}, u"} rest", S_OK, "", " rest"},
          {{}, u"a b c }", S_OK, "a\nb\nc\n"},
          // The named value lands on a, the key whose block it stands in.
          {{}, u"a = s x { b = d 5 Val v = b 0aff } }", S_OK,
           "a\na|@=\"x\"\na|v=hex:0a,ff\na\\b\na\\b|@=dword:05,00,00,00\n"},
          // An existing key is opened: its values and sub-keys stay.
          {{"a|old=1", "a\\b"}, u"a { c } }", S_OK, "a\na|old=\"1\"\na\\b\na\\c\n"},
          // NoRemove changes nothing in register mode.
          {{}, u"NoRemove a { NoRemove Val v = s 1 } }", S_OK, "a\na|v=\"1\"\n"},
          // ForceRemove deletes the tree first, then creates the key anew.
          {{"a\\old\\deeper", "a|v=1"}, u"ForceRemove a { b } }", S_OK, "a\na\\b\n"},
          {{}, u"ForceRemove a }", S_OK, "a\n"},
          // Protected names: ForceRemove deletes nothing, Delete does nothing.
          {{"CLSID\\old"}, u"ForceRemove CLSID { new } }", S_OK, "CLSID\nCLSID\\new\nCLSID\\old\n"},
          {{"Software\\old"}, u"Delete software }", S_OK, "Software\nSoftware\\old\n"},
          // Delete never creates the key, also with a clause after its name.
          {{"a\\b", "c"}, u"Delete a }", S_OK, "c\n"},
          {{}, u"Delete a = s x }", S_OK, ""},
          {{}, u"Delete missing }", S_OK, ""},
          // A block after Delete or a value lies below the current key.
          {{}, u"a Delete x { b } }", S_OK, "a\na\\b\n"},
          {{}, u"a Val v = s 1 { b } }", S_OK, "|v=\"1\"\na\na\\b\n"},
          // ... and with no key statement before it, below no key at all.
          {{}, u"Delete x { } }", S_OK, ""},
          {{}, u"Delete x { b } }", kInvalidHandle, ""},
          {{}, u"Val v = s 1 { b } }", kInvalidHandle, "|v=\"1\"\n"},
          // Modifier order.
          {{}, u"NoRemove ForceRemove }", S_OK, "ForceRemove\n"},
          {{"NoRemove\\x"}, u"ForceRemove NoRemove a }", S_OK, "a\n"},
          {{"Val\\x"}, u"ForceRemove Val a = s 1 }", S_OK, "|a=\"1\"\n"},
          {{}, u"NoRemove Delete }", S_OK, "Delete\n"},
          {{}, u"Val NoRemove = s 1 }", S_OK, "|NoRemove=\"1\"\n"},
          // Only "{" alone opens a block; "}" and "=" need only lead.
          {{}, u"a {x }", S_OK, "a\n{x\n"},
          {{}, u"a }x", S_OK, "a\n", ""},
          {{}, u"a =x s v }", S_OK, "a\na|@=\"v\"\n"},
          // Backslashes: not in key names; value names may hold them.
          {{}, u"a\\b }", DISP_E_EXCEPTION, ""},
          {{"a\\b"}, u"ForceRemove a\\b }", DISP_E_EXCEPTION, "a\na\\b\n"},
          {{"a\\b"}, u"Delete a\\b }", DISP_E_EXCEPTION, "a\na\\b\n"},
          {{}, u"Val a\\b = s 1 }", S_OK, "|a\\b=\"1\"\n"},
          // Syntax failures keep what was written before them.
          {{}, u"Val v x }", DISP_E_EXCEPTION, ""},
          {{}, u"Val v }", DISP_E_EXCEPTION, ""},
          {{}, u"a { b = q 1 } c }", DISP_E_EXCEPTION, "a\na\\b\n"},
          {{}, u"a", DISP_E_EXCEPTION, "a\n"},
          {{}, u"a { b", DISP_E_EXCEPTION, "a\na\\b\n"},
          {{}, u"", DISP_E_EXCEPTION, ""},
          {{}, u"a = d -1 b }", DISP_E_OVERFLOW, "a\n", " b }"},
      },
      WalkMode::kRegister);
}

TEST_F(KeyBlockTest, StatementFormsInRemoveMode) {
  RunCases(
      {
          {{"a"}, u"}", S_OK, "a\n", ""},
          // A key without sub-keys goes, with every value it holds.
          {{"a|v=1", "a|w=2", "b"}, u"a }", S_OK, "b\n"},
          {{"a\\b"}, u"a = s x { b = s y } }", S_OK, ""},
          // Sub-keys that the script does not name keep their key; the values
          // the block names still go.
          {{"a\\b", "a\\c", "a|v=1", "a|w=2"}, u"a { b Val v = s 1 } }", S_OK,
           "a\na|w=\"2\"\na\\c\n"},
          // NoRemove keeps the key but walks its block.
          {{"a\\b", "a|v=1"}, u"NoRemove a { b Val v = s 1 } }", S_OK, "a\n"},
          {{"a"}, u"NoRemove a }", S_OK, "a\n"},
          // Missing keys and values are no error.
          {{"c"}, u"missing { b Val v = s 1 } Val gone = s 1 c }", S_OK, ""},
          {{"|v=1", "|w=2"}, u"Val v = s 1 NoRemove Val w = s 2 }", S_OK, "|w=\"2\"\n"},
          // A key goes under its own name, as the script spells it, whatever
          // the statements between its name and its deletion read.
          {{"it's\\b", "c d", "e"}, u"'it''s' { b } 'c d' = s 'x y' NoRemove e }", S_OK, "e\n"},
          {{"a\\b\\c", "d", "x"}, u"a { b { c } Val v = s 1 } ForceRemove d }", S_OK, "x\n"},
          // Protected names give no protection in remove mode.
          {{"Mime", "CLSID\\x"}, u"Mime CLSID { x } }", S_OK, ""},
          // The modifiers of register mode are plain key statements here.
          {{"a\\b", "c"}, u"ForceRemove a { b } Delete c }", S_OK, ""},
          {{"a\\b"}, u"Delete a { NoRemove b } }", S_OK, "a\na\\b\n"},
          {{"ForceRemove"}, u"NoRemove ForceRemove }", S_OK, "ForceRemove\n"},
          // After a value statement "{" is a key name, and what follows it
          // belongs to this level; its "}" ends the level.
          {{"b", "c"}, u"Val v = s 1 { b } c }", S_OK, "c\n", " c }"},
          // Below a missing key the block is only read: it touches nothing
          // and its syntax failure is left behind.
          {{"b"}, u"missing { x\\y } b }", S_OK, "b\n", " b }"},
          {{"b", "y"}, u"missing { Val v x y } b }", S_OK, "b\n", " b }"},
          // Failures.
          {{"a"}, u"a\\b }", DISP_E_EXCEPTION, "a\n"},
          {{"a"}, u"Val v x }", DISP_E_EXCEPTION, "a\n"},
          {{"a\\b"}, u"a { b", DISP_E_EXCEPTION, "a\na\\b\n"},
          {{"a\\b\\c"}, u"a { b { c\\d } }", DISP_E_EXCEPTION, "a\na\\b\na\\b\\c\n"},
          {{"a"}, u"a = s", DISP_E_EXCEPTION, "a\n"},
      },
      WalkMode::kRemove);
}

TEST_F(KeyBlockTest, RegisterModeOpensForReadingWhenWritingIsRefused) {
  Seed({"a|v=1"});
  testing_hooks::SetKeyRefusal(HKEY_CURRENT_USER, u"a", Refusal::kWrite);
  // Opened for reading only, not created again; a value then cannot be written.
  EXPECT_EQ(Walk(u"a }", WalkMode::kRegister).hr, S_OK);
  EXPECT_EQ(Walk(u"a = s 2 }", WalkMode::kRegister).hr, kAccessDenied);
  testing_hooks::SetKeyRefusal(HKEY_CURRENT_USER, u"a", Refusal::kNone);
  EXPECT_EQ(RegistryDump(), "a\na|v=\"1\"\n");
}

TEST_F(KeyBlockTest, RemoveModeReadsTheBlockOfAKeyThatRefusesReading) {
  Seed({"a\\b", "c"});
  testing_hooks::SetKeyRefusal(HKEY_CURRENT_USER, u"a", Refusal::kReadAndWrite);
  const WalkResult result = Walk(u"a { b } c }", WalkMode::kRemove);
  testing_hooks::SetKeyRefusal(HKEY_CURRENT_USER, u"a", Refusal::kNone);
  EXPECT_EQ(result.hr, kAccessDenied);
  // The block was read through; the statements after it were not walked.
  EXPECT_EQ(result.rest, " }");
  EXPECT_EQ(result.token, "c");
  EXPECT_EQ(RegistryDump(), "a\na\\b\nc\n");
}

TEST_F(KeyBlockTest, ReadOnlyRecoveryTouchesNothing) {
  Seed({"a", "|v=1"});
  const WalkResult result = Walk(u"a Val v = s 1 }", WalkMode::kReadOnlyRecovery);
  EXPECT_EQ(result.hr, S_OK);
  EXPECT_EQ(RegistryDump(), "|v=\"1\"\na\n");
}

TEST_F(KeyBlockTest, LongKeyNamesInRemoveMode) {
  // Longer than a key name may be and than the remembered name holds: the
  // open's error, and no write past the remembered name.
  const std::u16string name(300, u'n');
  const WalkResult result = Walk(name + u" }", WalkMode::kRemove);
  EXPECT_EQ(result.hr, HRESULT_FROM_WIN32(platform::ERROR_INVALID_PARAMETER));
  // The longest name a key may have is deleted under its full name.
  const std::u16string longest(255, u'k');
  SeedKey(HKEY_CURRENT_USER, longest);
  EXPECT_EQ(Walk(longest + u" }", WalkMode::kRemove).hr, S_OK);
  EXPECT_EQ(RegistryDump(), "");
}

std::string NestedKeys(int depth) {
  std::string tree, path;
  for (int i = 0; i < depth; ++i) {
    path += i == 0 ? "k" : "\\k";
    tree += path + "\n";
  }
  return tree;
}

TEST_F(KeyBlockTest, NestingAsDeepAsTheRegistryHoldsKeys) {
  EXPECT_EQ(Walk(NestedBlocks(kMaxBlockDepth), WalkMode::kRegister).hr, S_OK);
  EXPECT_EQ(RegistryDump(), NestedKeys(kMaxBlockDepth));
  EXPECT_EQ(Walk(NestedBlocks(kMaxBlockDepth), WalkMode::kRemove).hr, S_OK);
  EXPECT_EQ(RegistryDump(), "");
}

TEST_F(KeyBlockTest, DeeperNestingFailsCleanlyInBothModes) {
  for (int levels : {kMaxBlockDepth + 1, 100000}) {
    testing_hooks::ResetStore();
    EXPECT_EQ(Walk(NestedBlocks(levels), WalkMode::kRegister).hr, kNestingTooDeep) << levels;
    // The keys above the refused block were written.
    EXPECT_EQ(RegistryDump(), NestedKeys(kMaxBlockDepth)) << levels;
    EXPECT_EQ(testing_hooks::OpenHandleCount(), 0u);
    EXPECT_EQ(Walk(NestedBlocks(levels), WalkMode::kRemove).hr, kNestingTooDeep) << levels;
    EXPECT_EQ(testing_hooks::OpenHandleCount(), 0u);
    // Also where nothing exists: the read-only recovery walk stops there too instead of
    // taking up the walk in the middle of the nesting.
    testing_hooks::ResetStore();
    EXPECT_EQ(Walk(NestedBlocks(levels), WalkMode::kRemove).hr, kNestingTooDeep) << levels;
    EXPECT_EQ(Walk(NestedBlocks(levels), WalkMode::kReadOnlyRecovery).hr, kNestingTooDeep)
        << levels;
  }
  // Blocks that open no key nest no deeper.
  std::u16string text;
  for (int i = 0; i < 1000; ++i) text += u"Delete x { ";
  EXPECT_EQ(Walk(text, WalkMode::kRegister).hr, kNestingTooDeep);
}

}  // namespace
