#include "platform/win32/console_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using platform::win32::InputSource;
using platform::win32::kKeyPressReadUnits;

// A console as the final key press meets it. In line mode a read waits for a whole typed line
// and hands it out in pieces of at most the reader's buffer, keeping the rest for the next
// reader; outside line mode it hands out the keys typed so far. Dropping the pending input
// drops only what has not been taken into a read yet: the worst case, in which the remainder
// of a line already read survives it.
class FakeInput {
 public:
  FakeInput(InputSource from, bool inLineMode, std::vector<std::u16string> typedLines)
      : source(from), lineMode(inLineMode), typed(std::move(typedLines)) {}

  InputSource Source() const { return source; }
  bool InLineMode() const { return lineMode; }

  std::size_t ReadConsoleUnits(platform::WCHAR* units, std::size_t capacity) {
    ++consoleReads;
    if (lineRest.empty()) {
      if (typed.empty()) {
        ++readsThatWouldWait;  // nothing typed: the user would have to type again
        return 0;
      }
      if (lineMode) {
        lineRest = typed.front();
        typed.erase(typed.begin());
      } else {
        for (const auto& line : typed) lineRest += line;
        typed.clear();
      }
    }
    const std::size_t read = std::min(capacity, lineRest.size());
    std::copy_n(lineRest.begin(), read, units);
    lineRest.erase(0, read);
    if (!lineMode && !lineRest.empty()) {
      typed.insert(typed.begin(), lineRest);  // keys not taken stay in the input
      lineRest.clear();
    }
    return read;
  }

  void DropPendingInput() {
    ++drops;
    typed.clear();
  }
  void ReadByte() { ++bytesRead; }

  // What the next reader of the console would get.
  std::u16string Left() const {
    std::u16string left = lineRest;
    for (const auto& line : typed) left += line;
    return left;
  }

  int consoleReads = 0;
  int readsThatWouldWait = 0;
  int drops = 0;
  int bytesRead = 0;

 private:
  InputSource source;
  bool lineMode;
  std::vector<std::u16string> typed;
  std::u16string lineRest;
};

std::u16string Line(std::size_t letters) { return std::u16string(letters, u'y') + u"\r\n"; }

TEST(WaitForKeyPress, FromAConsoleLeavesNothingTypedForTheNextReader) {
  const struct {
    const char* name;
    bool lineMode;
    std::vector<std::u16string> typed;
    int consoleReads;
  } cases[] = {
      {"Enter alone", true, {u"\r\n"}, 1},
      {"a word, then Enter", true, {u"yes\r\n"}, 1},
      {"a line that fills the buffer exactly", true, {Line(kKeyPressReadUnits - 2)}, 1},
      {"a line whose \\n is one unit past the buffer", true, {Line(kKeyPressReadUnits - 1)}, 2},
      {"a line three buffers long", true, {Line(3 * kKeyPressReadUnits)}, 4},
      {"a second line typed ahead", true, {u"a\r\n", u"b\r\n"}, 1},
      {"one key outside line mode", false, {u"x"}, 1},
      {"many keys outside line mode", false, {Line(2 * kKeyPressReadUnits)}, 1},
  };
  for (const auto& c : cases) {
    FakeInput input(InputSource::kConsole, c.lineMode, c.typed);
    platform::win32::WaitForKeyPress(input);
    EXPECT_EQ(input.readsThatWouldWait, 0) << c.name;
    EXPECT_EQ(input.consoleReads, c.consoleReads) << c.name;
    EXPECT_EQ(input.Left(), u"") << c.name;
    EXPECT_EQ(input.drops, 1) << c.name;
    EXPECT_EQ(input.bytesRead, 0) << c.name;
  }
}

TEST(WaitForKeyPress, AFailedConsoleReadEndsTheWait) {
  FakeInput input(InputSource::kConsole, true, {});
  platform::win32::WaitForKeyPress(input);
  EXPECT_EQ(input.consoleReads, 1);
  EXPECT_EQ(input.drops, 1);
}

TEST(WaitForKeyPress, RedirectedInputGivesOneByteAndKeepsTheRest) {
  FakeInput redirected(InputSource::kRedirected, true, {u"a\r\n"});
  platform::win32::WaitForKeyPress(redirected);
  EXPECT_EQ(redirected.bytesRead, 1);
  EXPECT_EQ(redirected.consoleReads, 0);
  EXPECT_EQ(redirected.drops, 0);

  FakeInput none(InputSource::kNone, true, {u"a\r\n"});
  platform::win32::WaitForKeyPress(none);
  EXPECT_EQ(none.bytesRead + none.consoleReads + none.drops, 0);
}

TEST(NextPieceUnits, NeverSplitsASurrogatePair) {
  const std::u16string thread = u"\U0001F9F5";  // one character, two units
  const struct {
    std::u16string text;
    std::size_t limit;
    std::size_t piece;
  } cases[] = {
      {u"abcd", 8, 4},               // the whole text fits
      {u"abcd", 2, 2},               // cut after the limit
      {u"a" + thread + u"b", 2, 1},  // the pair moves whole to the next piece
      {u"a" + thread + u"b", 3, 3},  // the pair fits
      {u"ab" + thread, 4, 4},        // the text ends with the pair
      {u"a\xD800", 2, 2},            // an unpaired high surrogate at the end
      {thread, 1, 1},                // a piece of one unit still moves on
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::win32::NextPieceUnits(c.text.data(), c.text.size(), c.limit), c.piece)
        << "case " << (&c - cases);
  }
}

}  // namespace
