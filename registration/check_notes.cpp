#include "registration/check_notes.h"

#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "platform/classes_root.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/unicode.h"
#include "registration/script_file.h"

namespace {

constexpr std::u16string_view kClassesRootPrefix = u"HKEY_CLASSES_ROOT\\";
constexpr std::u16string_view kUserClasses = u"Software\\Classes\\";
constexpr std::u16string_view kServerKeyName = u"InprocServer32";

// The shell extension's in-process server as the core script registers it:
// the one file that every thumbnail of the 31 registrations needs. An item
// that is up to date shows no change of it, so it is read from the registry.
constexpr std::u16string_view kExtensionServerKey =
    u"CLSID\\{6D3E2049-8323-4109-9F92-869E27357C61}\\InprocServer32";

// A key of the registry as it stands, opened for reading only.
class CReadOnlyKey {
 public:
  CReadOnlyKey(platform::HKEY root, const std::u16string& path) {
    if (platform::RegOpenKeyExW(root, path.c_str(), 0, platform::KEY_READ, &key) !=
        platform::ERROR_SUCCESS) {
      key = nullptr;
    }
  }
  CReadOnlyKey(const CReadOnlyKey&) = delete;
  CReadOnlyKey& operator=(const CReadOnlyKey&) = delete;
  ~CReadOnlyKey() {
    if (key != nullptr) platform::RegCloseKey(key);
  }

  bool IsOpen() const { return key != nullptr; }

  // The key's default value when it is a string.
  std::optional<std::u16string> DefaultString() const {
    DWORD type = 0;
    DWORD size = 0;
    if (key == nullptr ||
        platform::RegQueryValueExW(key, u"", nullptr, &type, nullptr, &size) !=
            platform::ERROR_SUCCESS ||
        type != platform::REG_SZ) {
      return std::nullopt;
    }
    std::vector<platform::BYTE> data(size);
    if (platform::RegQueryValueExW(key, u"", nullptr, &type, data.data(), &size) !=
        platform::ERROR_SUCCESS) {
      return std::nullopt;
    }
    return platform::TextOfStringData(data);
  }

 private:
  platform::HKEY key = nullptr;
};

std::u16string Note(std::u16string_view text) {
  std::u16string line = u"  note: ";
  line += text;
  line += u'\n';
  return line;
}

// The path below HKEY_CLASSES_ROOT of a change there, or nothing.
std::optional<std::u16string> BelowClassesRoot(const KeyChange& change) {
  if (change.keyPath.size() <= kClassesRootPrefix.size()) return std::nullopt;
  const std::u16string prefix = change.keyPath.substr(0, kClassesRootPrefix.size());
  if (!EqualsIgnoringCase(prefix.c_str(), std::u16string(kClassesRootPrefix).c_str())) {
    return std::nullopt;
  }
  return change.keyPath.substr(kClassesRootPrefix.size());
}

bool IsServerKey(const std::u16string& path) {
  const std::size_t slash = path.rfind(u'\\');
  const std::u16string last = path.substr(slash == std::u16string::npos ? 0 : slash + 1);
  return EqualsIgnoringCase(last.c_str(), std::u16string(kServerKeyName).c_str());
}

// A drive path ("C:\...") or a network path ("\\server\..."): a bare name is
// looked for along the DLL search path, which this does not follow.
bool IsAbsolutePath(const std::u16string& path) {
  return (path.size() >= 3 && path[1] == u':' && path[2] == u'\\') || path.starts_with(u"\\\\");
}

// Only a file that is certainly not there: a path the platform cannot look
// at, or cannot reach, says nothing.
bool IsMissingFile(const std::u16string& path) {
  const DWORD attributes = platform::GetFileAttributesW(path.c_str());
  if (attributes != platform::INVALID_FILE_ATTRIBUTES) {
    return (attributes & platform::FILE_ATTRIBUTE_DIRECTORY) != 0;
  }
  const DWORD error = platform::GetLastError();
  return error == platform::ERROR_FILE_NOT_FOUND || error == platform::ERROR_PATH_NOT_FOUND;
}

// The servers that the registry names once the item has run: what the item
// writes, and for the core item the extension's server as the registry holds
// it where the item changes nothing of it.
std::vector<std::u16string> ServerFiles(const RegistrationItem& item,
                                        std::span<const KeyChange> changes) {
  std::vector<std::u16string> files;
  bool extensionServerWritten = false;
  for (const KeyChange& change : changes) {
    const std::optional<std::u16string> below = BelowClassesRoot(change);
    if (!below || !IsServerKey(*below) || !change.isValue || !change.valueName.empty() ||
        change.kind == ChangeKind::kRemoved || change.type != platform::REG_SZ) {
      continue;
    }
    extensionServerWritten |=
        EqualsIgnoringCase(below->c_str(), std::u16string(kExtensionServerKey).c_str());
    files.push_back(platform::TextOfStringData(change.data));
  }
  if (!extensionServerWritten && EqualsIgnoringCase(item.scriptName, CoreItem().scriptName)) {
    const CReadOnlyKey server(platform::HKEY_CLASSES_ROOT, std::u16string(kExtensionServerKey));
    if (std::optional<std::u16string> file = server.DefaultString()) files.push_back(*file);
  }
  return files;
}

std::u16string MissingServerNotes(const RegistrationItem& item,
                                  std::span<const KeyChange> changes) {
  std::u16string notes;
  for (const std::u16string& file : ServerFiles(item, changes)) {
    if (!IsAbsolutePath(file) || !IsMissingFile(file)) continue;
    notes += Note(file +
                  u" does not exist: the shell extension is not installed, so Explorer shows "
                  u"no thumbnails");
  }
  return notes;
}

// A value written below HKEY_CLASSES_ROOT to a key that the user has in
// HKEY_CURRENT_USER\Software\Classes lands there. A new key lands in the
// machine's classes whatever its parent; which key a removal takes Windows
// does not promise, so neither is noted.
std::u16string UserClassesNotes(std::span<const KeyChange> changes) {
  if (!platform::kClassesRootMergesUserClasses) return {};
  std::u16string notes;
  std::set<std::u16string> noted;
  for (const KeyChange& change : changes) {
    const std::optional<std::u16string> below = BelowClassesRoot(change);
    if (!below || !change.isValue || change.kind == ChangeKind::kRemoved) continue;
    const std::u16string userKey = std::u16string(kUserClasses) + *below;
    if (noted.contains(userKey)) continue;
    if (!CReadOnlyKey(platform::HKEY_CURRENT_USER, userKey).IsOpen()) continue;
    noted.insert(userKey);
    notes += Note(change.keyPath + u" is this user's own key, HKEY_CURRENT_USER\\" + userKey +
                  u": its changes land there, for this user only");
  }
  return notes;
}

std::u16string ByteOrderMarkNote(const RegistrationItem& item, HRESULT result) {
  if (result != DISP_E_EXCEPTION) return {};
  std::u16string path;
  if (FAILED(ScriptPathInCurrentDirectory(item.scriptName, path)) ||
      !BeginsWithUtf8ByteOrderMark(path.c_str())) {
    return {};
  }
  return Note(std::u16string(item.scriptName) +
              u".rgs begins with a UTF-8 byte-order mark, which a script may not have: "
              u"save it without one");
}

}  // namespace

std::u16string ItemNotes(const RegistrationItem& item, RunDirection direction, HRESULT result,
                         std::span<const KeyChange> changes) {
  std::u16string notes = ByteOrderMarkNote(item, result);
  if (direction == RunDirection::kRegister) notes += MissingServerNotes(item, changes);
  notes += UserClassesNotes(changes);
  return notes;
}
