/*
 * Runs CScriptParser over literal scripts and checks statuses, tokens and where the cursor stops.
 * The parser walks the case's own string, so offsets are pointer differences and that string has
 * to outlive the reads. CheckTokens serves the table cases: it reads the expected tokens, then
 * requires one more read to fail. Buffers start out filled with a marker unit, which shows what
 * the parser wrote and what it left alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/script_parser.h"
#include "support/printable_text.h"

namespace {

// None of the texts here contains this unit, so finding it in a buffer means nothing was written
// there.
constexpr WCHAR kUnwritten = 0xFFFF;
using TokenBuffer = std::array<WCHAR, kTokenBufferUnits>;

TokenBuffer FreshBuffer() {
  TokenBuffer buffer;
  // Filled to the end, so there is no NUL until the parser writes one; reading the buffer as a C
  // string is valid only after a successful read.
  buffer.fill(kUnwritten);
  return buffer;
}

// Long tokens are cut, so that a failing case's trace stays readable.
std::string Printable(const std::u16string& text) {
  const std::string out = PrintableText(text);
  return out.size() > 60 ? out.substr(0, 60) + "..." : out;
}

// The cursor stops right behind the token, past a closing quote but before any blank: the empty
// token of "'' x" ends at 2.
struct ExpectedToken {
  std::u16string token;
  std::size_t cursorAfter;  // offset into the text
};

// With no tokens listed, the very first read has to fail. Blanks before the end are skipped even
// then, so "end \r\n\t" fails at 7 and not at 3.
struct TokenCase {
  std::u16string text;
  std::vector<ExpectedToken> tokens;  // read with S_OK, in order
  std::size_t failureCursor;          // where the next ReadToken fails
};

std::u16string Repeat(std::size_t count, char16_t unit) { return std::u16string(count, unit); }

void CheckTokens(const TokenCase& c) {
  SCOPED_TRACE(Printable(c.text));
  // The reading methods are run without a registrar; none is needed for the calls made here.
  CScriptParser parser(nullptr);
  parser.SetCursor(c.text.c_str());
  TokenBuffer buffer = FreshBuffer();
  for (const ExpectedToken& expected : c.tokens) {
    // Stops on failure because the buffer may then lack a terminator, and the next line reads up
    // to one.
    ASSERT_EQ(parser.ReadToken(buffer.data()), S_OK) << Printable(expected.token);
    EXPECT_EQ(std::u16string(buffer.data()), expected.token);
    EXPECT_EQ(static_cast<std::size_t>(parser.Cursor() - c.text.c_str()), expected.cursorAfter);
    EXPECT_EQ(buffer.back(), kUnwritten);  // the last unit is never written
  }
  // End of text, an open quote and an overlong token all give this same code, so the cursor is
  // what tells them apart.
  EXPECT_EQ(parser.ReadToken(buffer.data()), DISP_E_EXCEPTION);
  EXPECT_EQ(static_cast<std::size_t>(parser.Cursor() - c.text.c_str()), c.failureCursor);
}

TEST(ReadTokenTest, SplitsTextIntoPlainAndQuotedTokens) {
  // A quote opens a quoted token only as its first unit, so "ab'c" stays plain. Inside quotes a
  // doubled quote stands for one, and a single one ends the token even with no blank behind it:
  // "'a''b'c" gives "a'b" at 6 and then "c" at 7. That is also why "x 'abc''" is still open at its
  // end. Braces are tokens by themselves only when blanks or quotes set them apart.
  const TokenCase cases[] = {
      {u"", {}, 0},
      {u" \t\r\n ", {}, 5},
      {u"HKCR {", {{u"HKCR", 4}, {u"{", 6}}, 6},
      {u"key{ }", {{u"key{", 4}, {u"}", 6}}, 6},
      {u"{x", {{u"{x", 2}}, 2},
      {u"'key'{", {{u"key", 5}, {u"{", 6}}, 6},
      {u"'a''b'c", {{u"a'b", 6}, {u"c", 7}}, 7},
      {u"ab'c d", {{u"ab'c", 4}, {u"d", 6}}, 6},
      {u"a=b\\\"c", {{u"a=b\\\"c", 6}}, 6},
      {u"'a b {=}'", {{u"a b {=}", 9}}, 9},
      {u"'it''s' x", {{u"it's", 7}, {u"x", 9}}, 9},
      {u"'' x", {{u"", 2}, {u"x", 4}}, 4},
      {u"''''", {{u"'", 4}}, 4},
      {u"'{'", {{u"{", 3}}, 3},
      {u"'line\r\nbreak'", {{u"line\r\nbreak", 13}}, 13},
      {u"a\tb\nc\rd e", {{u"a", 1}, {u"b", 3}, {u"c", 5}, {u"d", 7}, {u"e", 9}}, 9},
      // Only the four blanks separate tokens.
      {u"one\ftwo", {{u"one\ftwo", 7}}, 7},
      {u"one\vtwo\u00A0three", {{u"one\vtwo\u00A0three", 13}}, 13},
      {u"end \r\n\t", {{u"end", 3}}, 7},
      // A surrogate pair is one character step and copied whole.
      {u"\U0001F9F5a '\U0001F9F5'", {{u"\U0001F9F5a", 3}, {u"\U0001F9F5", 8}}, 8},
      // Quoted tokens that close near the 16th unit, or hold a doubled quote
      // or a non-ASCII unit there.
      {u"'" + Repeat(15, u'q') + u"' x", {{Repeat(15, u'q'), 17}, {u"x", 19}}, 19},
      {u"'" + Repeat(16, u'q') + u"'", {{Repeat(16, u'q'), 18}}, 18},
      {u"'" + Repeat(14, u'q') + u"''q'", {{Repeat(14, u'q') + u"'q", 19}}, 19},
      {u"'q\u00E9q' x", {{u"q\u00E9q", 5}, {u"x", 7}}, 7},
      // Unterminated quoted tokens fail on the terminating NUL.
      {u"'abc", {}, 4},
      {u"x 'abc''", {{u"x", 1}}, 8},
  };
  for (const TokenCase& c : cases) CheckTokens(c);
}

// A mix of every kind of token, with units above ASCII, long runs and a
// combining mark.
TEST(ReadTokenTest, ReadsAMixOfEveryKindOfToken) {
  // Runs of 16 and 17 differ by one unit, and runs of 70 exceed the 64 units a TokenWindow mask
  // covers, for blanks, plain and quoted text alike. The quote that closes the run of 's' is
  // followed directly by the surrogate pair, so a new token begins there without a blank.
  const std::u16string text = u"key{ 'a b' '' 'it''s' x=y \u00E9t\u00E9 '\u00E9' " +
                              Repeat(16, u'p') + u" " + Repeat(17, u'p') + u"\t'" +
                              Repeat(16, u'q') + u"' '" + Repeat(17, u'q') + u"'" +
                              Repeat(70, u' ') + Repeat(70, u'r') + u"\n'" + Repeat(70, u's') +
                              u"'\U0001F9F5z a\u0301 end\r\n";
  const std::vector<std::u16string> expected = {u"key{",
                                                u"a b",
                                                u"",
                                                u"it's",
                                                u"x=y",
                                                u"\u00E9t\u00E9",
                                                u"\u00E9",
                                                Repeat(16, u'p'),
                                                Repeat(17, u'p'),
                                                Repeat(16, u'q'),
                                                Repeat(17, u'q'),
                                                Repeat(70, u'r'),
                                                Repeat(70, u's'),
                                                u"\U0001F9F5z",
                                                u"a\u0301",
                                                u"end"};
  struct Read {
    std::u16string token;
    std::size_t cursorAfter;
  };
  const auto readAll = [](const std::u16string& script) {
    std::vector<Read> reads;
    CScriptParser parser(nullptr);
    parser.SetCursor(script.c_str());
    TokenBuffer buffer = FreshBuffer();
    while (parser.ReadToken(buffer.data()) == S_OK) {
      // The token is copied out because the next read overwrites the buffer.
      reads.push_back({buffer.data(), static_cast<std::size_t>(parser.Cursor() - script.c_str())});
    }
    // The loop ends on any failure; a cursor at the very end shows that it was the end of the text
    // and not an error on the way.
    EXPECT_EQ(parser.Cursor(), script.c_str() + script.size());
    EXPECT_EQ(buffer.back(), kUnwritten);
    return reads;
  };
  const std::vector<Read> first = readAll(text);
  // Has to hold before the loop, which indexes both vectors with one counter.
  ASSERT_EQ(first.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(first[i].token, expected[i]) << i;
}

TEST(ReadTokenTest, HoldsAtMost4094UnitsCountedAfterQuotes) {
  // Two units that are taken in one step: after 4092 units the pair just fits, after 4093 it does
  // not, and the cursor then stands behind both halves at 4095.
  const std::u16string pair = u"\U0001F9F5";
  const std::u16string full = Repeat(kMaxTokenUnits, u'a');
  // The limit counts units of the token, not of the text. Enclosing quotes are free, and a doubled
  // quote costs one: 4093 units and "''" make 4094, though the text is 4097 long. When that
  // doubled quote no longer fits, the cursor has passed both its units, hence 4097 against 4096
  // for a single 'a'.
  const TokenCase cases[] = {
      {full, {{full, 4094}}, 4094},
      {full + u" b", {{full, 4094}, {u"b", 4096}}, 4096},
      {Repeat(4092, u'a') + pair, {{Repeat(4092, u'a') + pair, 4094}}, 4094},
      {u"'" + full + u"'", {{full, 4096}}, 4096},
      {u"'" + Repeat(4093, u'a') + u"'''", {{Repeat(4093, u'a') + u"'", 4097}}, 4097},
      // Failures leave the cursor just past the step that did not fit.
      {full + u"a b", {}, 4095},
      {Repeat(4093, u'a') + pair + u" b", {}, 4095},
      {u"'" + full + u"a'", {}, 4096},
      {u"'" + full + u"'''", {}, 4097},
  };
  for (const TokenCase& c : cases) CheckTokens(c);
}

TEST(ReadTokenTest, LeavesTheBufferAsDocumentedOnFailure) {
  const struct {
    std::u16string text;
    std::u16string written;  // units in the buffer, unterminated
  } cases[] = {
      {u"  \n", u""},
      {u"'abc", u"abc"},
      {Repeat(4095, u'b'), Repeat(4094, u'b')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Printable(c.text));
    CScriptParser parser(nullptr);
    parser.SetCursor(c.text.c_str());
    TokenBuffer buffer = FreshBuffer();
    EXPECT_EQ(parser.ReadToken(buffer.data()), DISP_E_EXCEPTION);
    // The length is given because a failed read leaves no terminator; the marker right after it
    // confirms that.
    EXPECT_EQ(std::u16string(buffer.data(), c.written.size()), c.written);
    EXPECT_EQ(buffer[c.written.size()], kUnwritten);
  }
}

TEST(ReadTokenTest, RemembersWhereTheLastTokenBeganAndReadsItAgain) {
  const std::u16string text = u"  'it''s' plain 'x";
  const LPCWSTR start = text.c_str();
  CScriptParser parser(nullptr);
  parser.SetCursor(start);
  TokenBuffer buffer = FreshBuffer();
  ASSERT_EQ(parser.ReadToken(buffer.data()), S_OK);
  // The start is the opening quote, not the blanks before it or the 'i' behind it, so a second
  // read from there sees the quoting again.
  EXPECT_EQ(parser.LastTokenStart(), start + 2);
  ASSERT_EQ(parser.ReadToken(buffer.data()), S_OK);
  EXPECT_EQ(parser.LastTokenStart(), start + 10);

  // Reading a token again moves neither the cursor nor the last token's start.
  TokenBuffer again = FreshBuffer();
  // Uses its own buffer, so the token last read stays in `buffer`.
  EXPECT_EQ(parser.RereadToken(start + 2, again.data()), S_OK);
  EXPECT_EQ(std::u16string(again.data()), u"it's");
  EXPECT_EQ(parser.Cursor(), start + 15);
  EXPECT_EQ(parser.LastTokenStart(), start + 10);

  // A failed read is no token: the start stays that of the last one read.
  EXPECT_EQ(parser.ReadToken(buffer.data()), DISP_E_EXCEPTION);
  // The failed read began at the quote at 16, yet the start stays at the 'p' of "plain".
  EXPECT_EQ(parser.LastTokenStart(), start + 10);
}

// Form feed and no-break space are not blanks, so " \f" stops at 1. Text of blanks alone leaves
// the cursor on the NUL, and that is no error here, unlike in ReadToken.
TEST(SkipBlanksTest, StopsAtTheFirstNonBlankOrTheEnd) {
  const struct {
    std::u16string text;
    std::size_t cursorAfter;
  } cases[] = {{u"", 0}, {u"x", 0}, {u" \t\r\n x", 5}, {u" \f", 1}, {u"\u00A0", 0}, {u"  ", 2}};
  for (const auto& c : cases) {
    CScriptParser parser(nullptr);
    parser.SetCursor(c.text.c_str());
    parser.SkipBlanks();
    EXPECT_EQ(static_cast<std::size_t>(parser.Cursor() - c.text.c_str()), c.cursorAfter)
        << Printable(c.text);
  }
}

// With a token that begins with '=' current, the method reads a type, a value and the token that
// follows, which ends up in the buffer: "= S 'a b' }" leaves "}" and the cursor at 11. The type is
// not judged, so "x" passes. A clause that ends the text fails for want of a following token, as
// "= S 'v'" does at 7.
TEST(SkipValueClauseTest, ReadsPastAClauseThatBeginsWithEquals) {
  const struct {
    std::u16string text;  // its first token is the current one
    HRESULT result;
    std::u16string token;  // in the caller's buffer after S_OK
    std::size_t cursorAfter;
  } cases[] = {
      {u"= S 'a b' }", S_OK, u"}", 11},      {u"= d 5 val x", S_OK, u"val", 9},
      {u"=S x 'v' }", S_OK, u"}", 10},  // only the first unit is tested
      {u"'=' S v }", S_OK, u"}", 9},    // quoting leaves no mark
      {u"key { }", S_OK, u"key", 3},    // no clause: nothing changes
      {u"{ = S v", S_OK, u"{", 1},           {u"=", DISP_E_EXCEPTION, u"", 1},
      {u"= S", DISP_E_EXCEPTION, u"", 3},    {u"= S 'v'", DISP_E_EXCEPTION, u"", 7},
      {u"= S 'v", DISP_E_EXCEPTION, u"", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Printable(c.text));
    CScriptParser parser(nullptr);
    parser.SetCursor(c.text.c_str());
    TokenBuffer buffer = FreshBuffer();
    ASSERT_EQ(parser.ReadToken(buffer.data()), S_OK);
    EXPECT_EQ(parser.SkipValueClause(buffer.data()), c.result);
    if (c.result == S_OK) {
      // Compared only on success; what a failure leaves in the buffer is not fixed by this test.
      EXPECT_EQ(std::u16string(buffer.data()), c.token);
    }
    EXPECT_EQ(static_cast<std::size_t>(parser.Cursor() - c.text.c_str()), c.cursorAfter);
  }
}

}  // namespace
