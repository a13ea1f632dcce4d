// Where a failed run stopped, in the script as written: its line and column
// (from 1, columns in characters) and what the engine expected there.
#include <gtest/gtest.h>

#include <string>

#include "engine/reg_object.h"
#include "engine/script_parser.h"
#include "support/registry_keys.h"
#include "support/store_test.h"

namespace {

class ScriptFailureTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    const struct {
      const char16_t* name;
      const char16_t* value;
    } variables[] = {
        {u"FILE_EXTENSION", u"zur"},
        {u"DOCUMENT_CLASS", u"UX.Document"},
        {u"A", u"1"},
        {u"TWO_LINES", u"first\nsecond"},
        {u"BAD_TYPE", u"q"},
        {u"EMPTY", u""},
    };
    for (const auto& v : variables) ASSERT_EQ(registrar.DefineReplacement(v.name, v.value), S_OK);
  }

  CRegObject registrar;
};

TEST_F(ScriptFailureTest, NamesTheLineColumnAndReasonInTheScriptAsWritten) {
  const std::u16string longToken(kMaxTokenUnits + 1, u'p');
  const struct {
    std::u16string script;
    ScriptMode mode;
    HRESULT hr;
    std::size_t line;
    std::size_t column;
    std::string expected;
  } cases[] = {
      {u"HKXX { }", ScriptMode::kRegister, DISP_E_EXCEPTION, 1, 1,
       "expected a root key name such as HKCR"},
      {u"HKCR x", ScriptMode::kRegister, DISP_E_EXCEPTION, 1, 6,
       "expected '{' after the root key name"},
      {u"HKCR\n{\n  .zur = \n}", ScriptMode::kRegister, DISP_E_EXCEPTION, 4, 1,
       "expected a value type after '='"},
      {u"HKCR { a = s 'open", ScriptMode::kRegister, DISP_E_EXCEPTION, 1, 14,
       "expected a closing quote"},
      {u"HKCR {\n\ta", ScriptMode::kRegister, DISP_E_EXCEPTION, 2, 3, "expected '}'"},
      {u"HKCR { a\\b }", ScriptMode::kRegister, DISP_E_EXCEPTION, 1, 8,
       "expected a key name without '\\'"},
      {u"HKCR { k = b 123 }", ScriptMode::kRegister, E_FAIL, 1, 14,
       "expected an even number of hexadecimal digits"},
      {u"HKCR { k = d 'y' }", ScriptMode::kRegister, DISP_E_TYPEMISMATCH, 1, 14,
       "expected a number from 0 to 4294967295"},
      {u"HKCR { " + longToken + u" }", ScriptMode::kRegister, DISP_E_EXCEPTION, 1, 8,
       "expected a token of at most 4094 units"},
      // CR LF line ends; a surrogate pair is one character.
      {u"HKCR\r\n{\r\n\t\U0001F9F5 = x }", ScriptMode::kRegister, DISP_E_EXCEPTION, 3, 6,
       "expected a value type after '='"},
      {u"HKCR { a = s 'x' }\nHKCR x", ScriptMode::kRemove, DISP_E_EXCEPTION, 2, 6,
       "expected '{' after the root key name"},
      // Expansion fails: the place of the reference, after earlier ones.
      {u"HKCR { %UNDEFINED% }", ScriptMode::kRegister, DISP_E_EXCEPTION, 1, 8,
       "undefined variable %UNDEFINED%"},
      {u"HKCR { %N\u00C9\U0001F9F5% }", ScriptMode::kRegister, DISP_E_EXCEPTION, 1, 8,
       "undefined variable %N\xC3\x89\xF0\x9F\xA7\xB5%"},
      {u"HKCR { %A% = s 'x' %NOPE% }", ScriptMode::kRegister, DISP_E_EXCEPTION, 1, 20,
       "undefined variable %NOPE%"},
      {u"HKCR { 50% }", ScriptMode::kRegister, DISP_E_EXCEPTION, 1, 10,
       "expected a closing '%' after the variable name (a percent sign is written '%%')"},
      // The walk fails after values of other lengths, and lines, than their
      // references; or inside a value, which is the reference's place.
      {u"HKCR { .%FILE_EXTENSION% = s '%DOCUMENT_CLASS%' x = d 'y' }", ScriptMode::kRegister,
       DISP_E_TYPEMISMATCH, 1, 55, "expected a number from 0 to 4294967295"},
      {u"HKCR {\n k = s '%TWO_LINES%'\n x = q 1\n}", ScriptMode::kRegister, DISP_E_EXCEPTION,
       3, 6, "expected a value type after '='"},
      {u"HKCR { '100%%' = s 'x' y = z }", ScriptMode::kRegister, DISP_E_EXCEPTION, 1, 28,
       "expected a value type after '='"},
      {u"HKCR {\n  k = %BAD_TYPE% 1 }", ScriptMode::kRegister, DISP_E_EXCEPTION, 2, 7,
       "expected a value type after '='"},
      // Right after a reference whose value is empty: the place after the reference.
      {u"HKCR { k = %EMPTY%q 1 }", ScriptMode::kRegister, DISP_E_EXCEPTION, 1, 19,
       "expected a value type after '='"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    platform::registry_testing::ResetStore();
    CScriptParser parser(&registrar);
    EXPECT_EQ(parser.RunScript(c.script.c_str(), c.mode), c.hr);
    const ScriptFailure& failure = parser.Failure();
    EXPECT_EQ(failure.line, c.line);
    EXPECT_EQ(failure.column, c.column);
    EXPECT_EQ(failure.expected, c.expected);
  }
}

// The rollback of a failed root block walks it again and may fail elsewhere;
// the failure that is reported is the first one.
TEST_F(ScriptFailureTest, TheRollbackLeavesTheFirstFailure) {
  namespace testing_hooks = platform::registry_testing;
  // r can be opened for reading only: the rollback cannot delete it.
  SeedKey(platform::HKEY_CURRENT_USER, u"r");
  testing_hooks::SetKeyRefusal(platform::HKEY_CURRENT_USER, u"r", testing_hooks::Refusal::kWrite);
  CScriptParser parser(&registrar);
  EXPECT_EQ(parser.RunScript(u"HKCU {\n a\n r\n bad\\name\n}", ScriptMode::kRegister),
            DISP_E_EXCEPTION);
  testing_hooks::SetKeyRefusal(platform::HKEY_CURRENT_USER, u"r", testing_hooks::Refusal::kNone);
  EXPECT_EQ(parser.Failure().line, 4u);
  EXPECT_EQ(parser.Failure().column, 2u);
  EXPECT_EQ(parser.Failure().expected, "expected a key name without '\\'");
}

TEST_F(ScriptFailureTest, ARunThatSucceedsLeavesNoFailure) {
  CScriptParser parser(&registrar);
  ASSERT_EQ(parser.RunScript(u"HKCU x", ScriptMode::kRegister), DISP_E_EXCEPTION);
  ASSERT_EQ(parser.Failure().line, 1u);
  EXPECT_EQ(parser.RunScript(u"HKCU { k = s '%A%' }", ScriptMode::kRegister), S_OK);
  EXPECT_EQ(parser.Failure().line, 0u);
  EXPECT_EQ(parser.Failure().column, 0u);
  EXPECT_EQ(parser.Failure().expected, "");
}

}  // namespace
