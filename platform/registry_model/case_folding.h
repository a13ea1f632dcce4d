#pragma once
// The letter-case folding behind key and value names: two names are the same
// name when their units fold alike, one by one, and names sort by their folded
// units (the order of lstrcmpiW in the POSIX build). The same on every
// platform and in every locale, so that a store sorts the same everywhere.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::registry_model {

char16_t FoldCaseBeyondAscii(char16_t unit);

// A unit's upper-case form (its simple mapping within the 16-bit range);
// surrogates fold to themselves.
inline char16_t FoldCase(char16_t unit) {
  if (unit < 0x80) return (unit >= u'a' && unit <= u'z') ? static_cast<char16_t>(unit - 0x20) : unit;
  return FoldCaseBeyondAscii(unit);
}

// <0, 0 or >0: the names' folded units compared one by one, a name before
// every longer name that it begins.
int CompareFolded(std::u16string_view left, std::u16string_view right);

// The name with every unit folded: equal for names that are the same name.
std::u16string FoldedName(std::u16string_view name);

// Orders names as CompareFolded does, for standard containers keyed by name;
// transparent, so that a lookup by a view copies nothing.
struct FoldedNameLess {
  using is_transparent = void;
  bool operator()(std::u16string_view left, std::u16string_view right) const {
    return CompareFolded(left, right) < 0;
  }
};

}  // namespace platform::registry_model
