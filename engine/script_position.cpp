#include "engine/script_position.h"

#include "platform/unicode.h"

namespace {

using platform::IsHighSurrogate;
using platform::IsLowSurrogate;

// Moves a position over script text, line by line and character by character.
class CPositionCounter {
 public:
  void Pass(const TextExtent& extent) {
    if (extent.lineFeeds != 0) {
      position.line += extent.lineFeeds;
      position.column = 1;
    }
    position.column += extent.charactersAfterLastLineFeed;
  }

  const ScriptPosition& Position() const { return position; }

 private:
  ScriptPosition position;
};

}  // namespace

TextExtent ExtentOf(LPCWSTR begin, LPCWSTR end) {
  TextExtent extent;
  for (LPCWSTR unit = begin; unit < end; ++unit) {
    if (*unit == u'\n') {
      ++extent.lineFeeds;
      extent.charactersAfterLastLineFeed = 0;
    } else if (!(IsLowSurrogate(*unit) && unit > begin && IsHighSurrogate(unit[-1]))) {
      ++extent.charactersAfterLastLineFeed;
    }
  }
  return extent;
}

ScriptPosition PositionInScript(LPCWSTR walkedText, LPCWSTR at,
                                const std::vector<Substitution>& substitutions) {
  CPositionCounter counter;
  LPCWSTR verbatim = walkedText;  // text that the script holds as it is
  for (const Substitution& substitution : substitutions) {
    const LPCWSTR value = walkedText + substitution.expandedStart;
    if (at < value) break;
    counter.Pass(ExtentOf(verbatim, value));
    if (at < value + substitution.expandedUnits) return counter.Position();
    counter.Pass(substitution.reference);
    verbatim = value + substitution.expandedUnits;
  }
  counter.Pass(ExtentOf(verbatim, at));
  return counter.Position();
}
