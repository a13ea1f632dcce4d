#pragma once
// The journal of zurreg's changes as it stands in the registry, below
// HKEY_LOCAL_MACHINE\SOFTWARE\ZUR\Registration, where on Windows only
// administrators may write. One sub-key per place that zurreg changed, named by
// a ten-digit number in the order recorded:
//
//   Item    REG_SZ  the item that changed it first, as its report line names it
//   Key     REG_SZ  the key's full path ("HKEY_CLASSES_ROOT\.pes\ShellEx")
//   Value   REG_SZ  a value's name ("" for the default value); absent for a key
//   a value:  Before, After   copies of the value (its type and data) before zurreg
//                             first changed it and as zurreg left it; absent where
//                             the value was absent
//             Deleted         REG_DWORD 1: zurreg deleted the value on the way, so
//                             that it may be spelled otherwise now
//   a key:    Before, After   REG_SZ "present" or "absent"
//             Saved key       sub-key: the key as it was, values and sub-keys,
//                             where zurreg deleted a key that was present
//             Whole           REG_DWORD 1: a key created in a key that zurreg
//                             created, which is zurreg's with all it holds
//
// The root's "Created keys" (REG_MULTI_SZ) names the keys above it that the
// journal created for itself, deepest first, so that they go with it; it is
// there, empty or not, once the root is made.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace journal {

inline constexpr platform::LPCWSTR kPath = u"SOFTWARE\\ZUR\\Registration";
inline constexpr std::u16string_view kFullPath = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\ZUR\\Registration";

inline constexpr platform::LPCWSTR kItem = u"Item";
inline constexpr platform::LPCWSTR kKey = u"Key";
inline constexpr platform::LPCWSTR kValue = u"Value";
inline constexpr platform::LPCWSTR kBefore = u"Before";
inline constexpr platform::LPCWSTR kAfter = u"After";
inline constexpr platform::LPCWSTR kSavedKey = u"Saved key";
inline constexpr platform::LPCWSTR kWhole = u"Whole";
inline constexpr platform::LPCWSTR kDeleted = u"Deleted";
inline constexpr platform::LPCWSTR kCreatedKeys = u"Created keys";

inline constexpr platform::LPCWSTR kPresent = u"present";
inline constexpr platform::LPCWSTR kAbsent = u"absent";

// "0000000042": names that enumerate in the order they were given.
std::u16string EntryName(std::size_t number);
// The number of such a name, or 0 for any other name.
std::size_t EntryNumber(std::u16string_view name);

// A place as the journal's readers index it, the same for names that differ
// only in letter case: "K" and the key's full path, or "V", the key's full
// path, a NUL and the value's name.
std::u16string KeyPlace(std::u16string_view keyPath);
std::u16string ValuePlace(std::u16string_view keyPath, std::u16string_view valueName);

// A predefined key's full name ("HKEY_CLASSES_ROOT"), or empty for any other handle.
std::u16string_view RootName(platform::HKEY root);
// A full path's predefined key, and the path below it; null for an unknown root.
platform::HKEY SplitFullPath(std::u16string_view fullPath, std::u16string& below);

}  // namespace journal
