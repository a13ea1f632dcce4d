#include "registry/journal/journal_format.h"

#include <array>

#include "platform/registry.h"
#include "platform/registry_model/case_folding.h"

namespace journal {
namespace {

constexpr std::size_t kDigits = 10;

constexpr std::array<std::u16string_view, 7> kRootNames = {
    u"HKEY_CLASSES_ROOT",     u"HKEY_CURRENT_USER",   u"HKEY_LOCAL_MACHINE", u"HKEY_USERS",
    u"HKEY_PERFORMANCE_DATA", u"HKEY_CURRENT_CONFIG", u"HKEY_DYN_DATA",
};

// Made on each call: a table of the handle constants could be filled before they are.
platform::HKEY RootHandle(std::size_t index) {
  return platform::PredefinedKey(0x80000000u + index);
}

}  // namespace

std::u16string EntryName(std::size_t number) {
  std::u16string name(kDigits, u'0');
  for (std::size_t at = kDigits; at-- > 0 && number != 0; number /= 10) {
    name[at] = static_cast<char16_t>(u'0' + number % 10);
  }
  return name;
}

std::size_t EntryNumber(std::u16string_view name) {
  if (name.size() != kDigits) return 0;
  std::size_t number = 0;
  for (const char16_t unit : name) {
    if (unit < u'0' || unit > u'9') return 0;
    number = number * 10 + (unit - u'0');
  }
  return number;
}

std::u16string KeyPlace(std::u16string_view keyPath) {
  std::u16string place(1, u'K');
  place += platform::registry_model::FoldedName(keyPath);
  return place;
}

std::u16string ValuePlace(std::u16string_view keyPath, std::u16string_view valueName) {
  std::u16string place(1, u'V');
  place += platform::registry_model::FoldedName(keyPath);
  place += u'\0';
  place += platform::registry_model::FoldedName(valueName);
  return place;
}

std::u16string_view RootName(platform::HKEY root) {
  for (std::size_t index = 0; index < kRootNames.size(); ++index) {
    if (RootHandle(index) == root) return kRootNames[index];
  }
  return {};
}

platform::HKEY SplitFullPath(std::u16string_view fullPath, std::u16string& below) {
  const std::size_t separator = fullPath.find(u'\\');
  const std::u16string_view root = fullPath.substr(0, separator);
  below = separator == std::u16string_view::npos ? u"" : fullPath.substr(separator + 1);
  for (std::size_t index = 0; index < kRootNames.size(); ++index) {
    if (kRootNames[index] == root) return RootHandle(index);
  }
  return nullptr;
}

}  // namespace journal
