/*
 * Checks that ClassifyWindow and ClassifyWindowPortably produce the same masks for the same text.
 * FirstDifference runs both at one position and lines their bits up by address; the cases feed it
 * each nonzero 16-bit unit, random texts at each offset, and texts laid around page boundaries.
 * The portable result is the reference, so a mistake both share does not show here.
 */
#include "engine/token_window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/guarded_page.h"

namespace {

// An index outside 0 to 63 reads as 0, because shifting by it would be undefined; callers pass -1
// when they look one unit back.
bool Bit(std::uint64_t mask, std::ptrdiff_t index) {
  return index >= 0 && index < 64 && ((mask >> index) & 1) != 0;
}

// The window classified for `position` (with SSE2 where it is there) must say
// of every unit it holds from `position` to the NUL what the plain C++
// classification says, whichever unit the window begins at. Returns the
// first unit, counted from `position`, where they differ, or -1.
std::ptrdiff_t FirstDifference(LPCWSTR position) {
  TokenWindow window;
  TokenWindow portable;
  ClassifyWindow(position, window);
  ClassifyWindowPortably(position, portable);
  // The loop below takes bit i of the portable masks to be position + i, which holds only when
  // that window begins at `position`.
  if (!window.Holds(position) || portable.base != position) return 0;
  for (std::ptrdiff_t i = 0; i < 64; ++i) {
    // The window may begin before `position`. If it begins 5 units earlier, unit i is its bit i +
    // 5 and the comparison ends at i = 59.
    const std::ptrdiff_t at = position + i - window.base;
    if (at >= 64) break;
    // A shift of 1 compares the bits of the unit before. At i = 0 that unit lies before
    // `position`, where the portable window has no bit, so the caller skips it.
    const auto same = [&](std::uint64_t TokenWindow::*mask, std::ptrdiff_t shift = 0) {
      return Bit(window.*mask, at - shift) == Bit(portable.*mask, i - shift);
    };
    if (!same(&TokenWindow::blanks) || !same(&TokenWindow::quotes) || !same(&TokenWindow::stops) ||
        !same(&TokenWindow::ends) || !same(&TokenWindow::nonBlanks) ||
        !same(&TokenWindow::plainTokenEnders) ||
        (i > 0 && !same(&TokenWindow::plainTokenEndsAfter, 1))) {
      return i;
    }
    // Tested after the masks, so the NUL is compared too, while leftovers behind it are not.
    if (position[i] == 0) break;
  }
  return -1;
}

// What the classification tells apart, and units that a careless packing of
// 16-bit units into bytes would confuse with them.
constexpr char16_t kPalette[] = {u'a',   u'=',   u'{',   u' ',   u'\t',  u'\n',  u'\r',  u'\'',
                                 u'\f',  u'\v',  0x7F,   0x80,   0xE9,   0x120,  0x127,  0x3042,
                                 0x7FFF, 0x8000, 0x8020, 0xD83E, 0xDC00, 0xFF27, 0xFFFF, u'%'};

std::u16string RandomUnits(std::mt19937& random, std::size_t length) {
  std::u16string text;
  const bool mostlyAscii = random() % 2 == 0;
  for (std::size_t i = 0; i < length; ++i) {
    // In a mostly ASCII text seven draws in eight use the first eight palette entries, so the
    // order of kPalette matters. It has no NUL, which would end a text early.
    const std::size_t choices = mostlyAscii && random() % 8 != 0 ? 8 : std::size(kPalette);
    text += kPalette[random() % choices];
  }
  return text;
}

TEST(TokenWindowTest, EveryPathClassifiesAsThePlainOneAtEveryOffset) {
  alignas(128) char16_t buffer[400];
  // Every unit there is, 64 to a window.
  for (std::uint32_t first = 1; first < 0x10000; first += 64) {
    for (std::uint32_t i = 0; i < 64; ++i) {
      // The last window starts at 0xFFC1 and has 63 units left, so an 'x' fills its final place.
      buffer[i] = static_cast<char16_t>(first + i < 0x10000 ? first + i : u'x');
    }
    buffer[64] = u'x';
    buffer[65] = 0;
    ASSERT_EQ(FirstDifference(buffer), -1) << "units from " << first;
  }

  // A fixed seed gives the same texts on each run, so the round and position in a failure message
  // are enough to find it again.
  std::mt19937 random(16);
  for (int round = 0; round < 400; ++round) {
    const std::u16string text = RandomUnits(random, 1 + random() % 300);
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    for (std::size_t position = 0; position <= text.size(); ++position) {
      ASSERT_EQ(FirstDifference(buffer + position), -1) << "round " << round << ", at " << position;
    }
  }
}

TEST(TokenWindowTest, AWindowBeforeAPageBoundaryWhereTheTextGoesOnClassifiesAlike) {
  constexpr std::size_t kPageUnits = 2048;
  std::vector<char16_t> pages(3 * kPageUnits);
  // Rounds down to a multiple of 4096 bytes, leaving at least one page before the boundary and
  // more than one after it, ample for 250 units on either side.
  char16_t* const boundary = reinterpret_cast<char16_t*>(
      (reinterpret_cast<std::uintptr_t>(pages.data()) + 2 * kPageUnits * sizeof(char16_t) - 1) &
      ~std::uintptr_t{kPageUnits * sizeof(char16_t) - 1});
  std::mt19937 random(32);
  for (int round = 0; round < 200; ++round) {
    const std::u16string text = RandomUnits(random, 1 + random() % 250);
    // Ranges from the boundary itself back to where the NUL is the first unit beyond it.
    char16_t* const start = boundary - random() % (text.size() + 1);
    std::copy(text.begin(), text.end(), start);
    start[text.size()] = 0;
    for (std::size_t position = 0; position <= text.size(); ++position) {
      ASSERT_EQ(FirstDifference(start + position), -1) << "round " << round << ", at " << position;
    }
  }
}

#if !defined(_WIN32)
TEST(TokenWindowTest, AWindowAtTheEndOfAPageReadsNoFurther) {
  GuardedPage page;
  ASSERT_TRUE(page.Ready());
  std::mt19937 random(64);
  for (int round = 0; round < 200; ++round) {
    const std::u16string text = RandomUnits(random, 1 + random() % 150);
    const LPCWSTR start = page.Place(text, random() % 3 == 0 ? random() % 20 : 0);
    // Towards the end fewer than 64 units remain, down to the NUL alone.
    for (std::size_t position = 0; position <= text.size(); ++position) {
      ASSERT_EQ(FirstDifference(start + position), -1) << "round " << round << ", at " << position;
    }
  }
}
#endif

}  // namespace
