#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "common/types.h"
#include "platform/text.h"
#include "support/built_locale.h"

namespace {

using platform::CP_THREAD_ACP;
using platform::UINT;

class CodePageTest : public ::testing::Test {
 protected:
  void TearDown() override { std::setlocale(LC_ALL, "C"); }

  // Converts with exactly the room the size query asks for.
  static std::u16string Convert(const std::string& bytes) {
    const int count = static_cast<int>(bytes.size());
    const int needed =
        platform::MultiByteToWideChar(CP_THREAD_ACP, 0, bytes.data(), count, nullptr, 0);
    std::u16string wide(static_cast<std::size_t>(needed), u'#');
    EXPECT_EQ(
        platform::MultiByteToWideChar(CP_THREAD_ACP, 0, bytes.data(), count, wide.data(), needed),
        needed);
    return wide;
  }
};

// Long ASCII runs are widened many bytes at a time: a letter beyond ASCII at
// every position around those steps, and a room one unit short of the text,
// give what the text gives byte by byte.
TEST_F(CodePageTest, AsciiRunsOfAnyLengthAroundOtherLetters) {
  std::setlocale(LC_ALL, "C");
  for (std::size_t length = 0; length < 70; ++length) {
    for (std::size_t at = 0; at <= length; ++at) {
      std::string bytes;
      std::u16string wide;
      for (std::size_t i = 0; i < length; ++i) {
        if (i == at) {
          bytes += "\xC3\xA4";
          wide += u'\u00E4';
        }
        bytes += static_cast<char>('a' + i % 26);
        wide += static_cast<char16_t>(u'a' + i % 26);
      }
      if (bytes.empty()) continue;
      EXPECT_EQ(Convert(bytes), wide) << length << " " << at;
      if (wide.size() < 2) continue;  // a room of 0 asks for the size
      std::u16string shorter(wide.size() - 1, u'#');
      EXPECT_EQ(platform::MultiByteToWideChar(CP_THREAD_ACP, 0, bytes.data(),
                                              static_cast<int>(bytes.size()), shorter.data(),
                                              static_cast<int>(shorter.size())),
                0)
          << length << " " << at;
    }
  }
}

// The plain C locale reads UTF-8 as a UTF-8 locale does.
TEST_F(CodePageTest, ReadsUtf8InUtf8AndPlainLocales) {
  const struct {
    const char* title;
    std::string bytes;
    std::u16string wide;
  } cases[] = {
      {"ASCII", "HKCR {", u"HKCR {"},
      {"two-byte letters", "\xC3\xA4\xC3\x9F", u"\u00E4\u00DF"},
      {"a letter outside the basic plane", "\xF0\x9F\xA7\xB5", u"\U0001F9F5"},
      {"zero bytes are converted too", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"an invalid byte",
       "a\xFF"
       "b",
       u"a\uFFFDb"},
      {"an overlong form", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"a sequence cut at the end", "a\xE2\x82", u"a\uFFFD\uFFFD"},
      {"a stray continuation byte", "\x80z", u"\uFFFDz"},
      {"a sequence cut by an ASCII byte",
       "\xE2\x82"
       "A\xC3\xA4",
       u"\uFFFD\uFFFDA\u00E4"},
      {"long text", std::string(10000, 'x') + "\xC3\xA4", std::u16string(10000, u'x') + u"\u00E4"},
  };
  for (const char* locale : {"C.UTF-8", "C", "POSIX"}) {
    ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr) << locale;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(locale) + ": " + c.title);
      EXPECT_EQ(Convert(c.bytes), c.wide);
    }
  }
}

// The machine may have no locale but C installed, so the test builds one of its own.
TEST_F(CodePageTest, ReadsTheCharacterSetOfTheUsersLocale) {
  const BuiltLocale greek("el_GR", "ISO-8859-7");
  if (!greek.Failure().empty()) GTEST_SKIP() << greek.Failure();

  // 0xD2 has no character in ISO-8859-7.
  EXPECT_EQ(Convert("HKCR \xC1\xE2\xD2!"), u"HKCR \u0391\u03B2\uFFFD!");
  EXPECT_EQ(Convert("\xC3\xA4"), u"\u0393\u20AC");  // not UTF-8 here
}

TEST_F(CodePageTest, KeepsTheWin32Contract) {
  std::setlocale(LC_ALL, "C.UTF-8");
  char16_t wide[8] = {};
  // A count of -1 reads through the terminating NUL.
  EXPECT_EQ(platform::MultiByteToWideChar(CP_THREAD_ACP, 0, "abc", -1, nullptr, 0), 4);
  EXPECT_EQ(platform::MultiByteToWideChar(CP_THREAD_ACP, 0, "abc", -1, wide, 8), 4);
  EXPECT_EQ(std::u16string(wide), u"abc");

  const struct {
    const char* title;
    UINT codePage;
    DWORD flags;
    const char* bytes;
    int count;
    int room;
    DWORD error;
  } failures[] = {
      {"no room", CP_THREAD_ACP, 0, "abcd", 4, 3, platform::ERROR_INSUFFICIENT_BUFFER},
      {"nothing to convert", CP_THREAD_ACP, 0, "abcd", 0, 8, platform::ERROR_INVALID_PARAMETER},
      {"null text", CP_THREAD_ACP, 0, nullptr, 4, 8, platform::ERROR_INVALID_PARAMETER},
      {"negative count", CP_THREAD_ACP, 0, "abcd", -2, 8, platform::ERROR_INVALID_PARAMETER},
      {"another code page", 1252, 0, "abcd", 4, 8, platform::ERROR_INVALID_PARAMETER},
      {"flags", CP_THREAD_ACP, 8, "abcd", 4, 8, 1004},
  };
  for (const auto& c : failures) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(platform::MultiByteToWideChar(c.codePage, c.flags, c.bytes, c.count, wide, c.room),
              0);
    EXPECT_EQ(platform::GetLastError(), c.error);
  }
}

}  // namespace
