#pragma once
// Where a place in the text that the engine walks stands in the script as
// given: expansion replaced references by values of other lengths, so a place
// in the expanded text is found again through the substitutions it made.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/types.h"

// The extent of a piece of script text: the line feeds in it, and the
// characters after the last of them (all its characters when it has none).
struct TextExtent {
  std::uint32_t lineFeeds = 0;
  std::uint32_t charactersAfterLastLineFeed = 0;
};

// One replacement that expansion made: a variable reference, or "%%" by "%".
struct Substitution {
  std::uint32_t expandedStart;  // where its value begins in the expanded text
  std::uint32_t expandedUnits;  // the value's length
  TextExtent reference;         // of the reference in the script as given
};

// Characters are code points: a surrogate pair counts once.
TextExtent ExtentOf(LPCWSTR begin, LPCWSTR end);

struct ScriptPosition {
  std::size_t line = 1;
  std::size_t column = 1;
};

// The line and column, from 1, of `at` in the script that `walkedText` was
// expanded from by `substitutions` (none: the walked text is the script).
// A place inside a substituted value is the reference's opening "%".
ScriptPosition PositionInScript(LPCWSTR walkedText, LPCWSTR at,
                                const std::vector<Substitution>& substitutions);
