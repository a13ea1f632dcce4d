#pragma once
// A window of 64 units of script text, classified at once into bit masks: the
// tokenizer finds where a run of blanks, a plain token or a quoted run ends
// with a count of trailing zeros instead of a test and a branch per unit, and
// reads several short tokens from one classification.

#include <cstddef>
#include <cstdint>

#include "common/types.h"
#include "platform/page_reads.h"

struct TokenWindow {
  static constexpr std::size_t kUnits = 64;
  // A short token is copied from the text in one block of this many units.
  static constexpr std::size_t kShortTokenUnits = 16;

  // Bit i of each mask stands for the unit base[i]. Bits for units before the
  // position the window was classified for, or after the text's NUL, mean
  // nothing: the tokenizer never moves back before the first text unit nor
  // past the NUL, which every mask reader stops at.
  LPCWSTR base = nullptr;    // null: no window yet
  std::uint64_t blanks = 0;  // tab, line feed, carriage return, space
  std::uint64_t quotes = 0;
  // The NUL, and every unit that is not a character step of one ASCII unit:
  // a unit above ASCII, or one followed by a unit above ASCII (see
  // NextCharacter). The tokenizer takes those step by step.
  std::uint64_t stops = 0;
  std::uint64_t ends = 0;  // the NUL
  // Derived once for the window: where a run of blanks ends (at anything but
  // a blank, or at a stop); where a plain token that the window holds would
  // end (a blank or a stop after a unit other than a blank), bit i standing
  // for unit i + 1; and what may end a plain token (a blank or the NUL).
  std::uint64_t nonBlanks = 0;
  std::uint64_t plainTokenEndsAfter = 0;
  std::uint64_t plainTokenEnders = 0;
  // Quotes not followed by a quote in the window: the closing quotes.
  std::uint64_t closingQuotes = 0;
  // Where a short token cannot be read from the masks alone: a stop, or a
  // unit from which the block copy of the token's text (after the opening
  // quote, for a quoted one) would reach into the next page.
  std::uint64_t shortTokenStops = 0;

  // The offset of `position` in the window: kUnits or more when outside it.
  std::size_t OffsetOf(LPCWSTR position) const {
    return (reinterpret_cast<std::uintptr_t>(position) - reinterpret_cast<std::uintptr_t>(base)) /
           sizeof(WCHAR);
  }
  bool Holds(LPCWSTR position) const { return OffsetOf(position) < kUnits; }
};

// Classifies a window that holds `position`, a unit of a NUL-terminated text,
// and as many units after it as it can: with SSE2, the window read in blocks
// from `position` on (or from further back, where the page would end before
// the window and the NUL lies before the page's end), otherwise the window
// that begins at `position`.
void ClassifyWindow(LPCWSTR position, TokenWindow& window);

// The same in plain C++, reading no unit past the NUL: the path of targets
// without SSE2, and of a text at an odd address.
void ClassifyWindowPortably(LPCWSTR position, TokenWindow& window);
