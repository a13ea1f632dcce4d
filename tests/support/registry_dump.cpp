/*
 * Walks a registry tree depth first and appends to one string that the recursion passes along by
 * reference: a key's values first, then each sub-key's path followed by that sub-key's own
 * content. Values go through FormatValueData, which quotes a well-formed string and spells out the
 * bytes of anything else, so a malformed string stays visible in a comparison.
 */
#include "support/registry_dump.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "support/printable_text.h"
#include "support/registry_keys.h"

using namespace platform;

namespace {

// One terminated text and nothing else: the form a string value normally has.
bool IsOneTerminatedText(const BYTE* data, DWORD size) {
  // Checked before any unit is read: there must be room for the terminator, and whole units only.
  // Two bytes leave an empty text and just the terminator to test.
  if (size < 2 || size % 2 != 0) return false;
  const auto* units = reinterpret_cast<const char16_t*>(data);
  const std::u16string_view text(units, size / 2 - 1);
  return units[size / 2 - 1] == 0 && text.find(u'\0') == std::u16string_view::npos;
}

void DumpKey(HKEY key, const std::string& path, std::string& out) {
  // On the heap: the dump recurses as deep as the tree.
  std::vector<char16_t> name(16384);
  std::vector<BYTE> data;
  for (DWORD index = 0;; ++index) {
    // The length goes in as the buffer's capacity and comes back as the name's length without its
    // terminator, so it is set again for each value.
    DWORD nameLength = static_cast<DWORD>(name.size());
    DWORD size = 0;
    DWORD type = 0;
    // This call yields only the name, type and size; the data is fetched by name once the buffer
    // has that size.
    if (RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &type, nullptr, &size) !=
        ERROR_SUCCESS) {
      break;
    }
    data.resize(size);
    const std::u16string valueName(name.data(), nameLength);
    RegQueryValueExW(key, valueName.empty() ? nullptr : valueName.c_str(), nullptr, &type,
                     data.data(), &size);
    out += path + "|" + (valueName.empty() ? "@" : PrintableText(valueName)) + "=" +
           FormatValueData(type, data.data(), size) + "\n";
  }
  for (DWORD index = 0;; ++index) {
    // Key names have at most 255 units, so 256 leaves room for the terminator.
    DWORD nameLength = 256;
    if (RegEnumKeyExW(key, index, name.data(), &nameLength, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    const std::u16string childName(name.data(), nameLength);
    // The root's path is empty, so its direct children get no leading backslash.
    const std::string childPath = (path.empty() ? "" : path + "\\") + PrintableText(childName);
    out += childPath + "\n";
    // A key that refuses reading shows as its path alone.
    OpenedKey child;
    if (RegOpenKeyExW(key, childName.c_str(), 0, KEY_READ, child.Out()) == ERROR_SUCCESS) {
      DumpKey(child.Get(), childPath, out);
    }
  }
}

}  // namespace

std::string FormatValueData(DWORD type, const BYTE* data, DWORD size) {
  // A REG_SZ with the bytes 61 00 has no terminator, so it falls through to the byte form and ends
  // in "61,00".
  if (type == REG_SZ && IsOneTerminatedText(data, size)) {
    const auto* text = reinterpret_cast<const char16_t*>(data);
    return "\"" + PrintableText(std::u16string_view(text, size / 2 - 1)) + "\"";
  }
  std::string formatted = type == REG_DWORD      ? "dword:"
                          : type == REG_BINARY   ? "hex:"
                          : type == REG_MULTI_SZ ? "multi:"
                                                 : "type(" + std::to_string(type) + "):";
  for (DWORD i = 0; i < size; ++i) {
    // Exactly enough for a comma, two hex digits and the terminator.
    char byte[4];
    std::snprintf(byte, sizeof byte, "%s%02x", i == 0 ? "" : ",", data[i]);
    formatted += byte;
  }
  return formatted;
}

std::string RegistryDump(HKEY root) {
  std::string out;
  DumpKey(root, "", out);
  return out;
}
