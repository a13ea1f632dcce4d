// The registry: one tree per predefined key, handles that carry the access they were opened
// with, and the documented contract of each call.

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "fake_state.h"
#include "platform/registry.h"

namespace win32_fake {
namespace {

using detail::Folded;
using detail::TextOf;
using detail::Violation;

// The name keeps the spelling of its first write; comparisons fold it.
struct StoredValue {
  std::u16string name;
  Value value;
};

// A node of the tree. Its parent and the open handles share it, so a deleted key stays in memory
// while a handle refers to it; `deleted` is what then makes Resolve answer ERROR_KEY_DELETED.
// Permissions are not inherited: a new key starts with kFull, whatever its parent has.
struct Key {
  std::u16string name;
  // The index of the predefined key it is below (or is).
  std::size_t root = 0;
  KeyPermissions permissions = KeyPermissions::kFull;
  bool deleted = false;
  // In the order of creation; enumeration hands them out the other way round, since the
  // order is unspecified and a caller must not rely on any.
  std::vector<std::shared_ptr<Key>> children;
  std::vector<StoredValue> values;

  // Compares folded names, so "Software" and "SOFTWARE" are one key.
  std::shared_ptr<Key> Child(std::u16string_view childName) const {
    const std::u16string folded = Folded(childName);
    for (const auto& child : children) {
      if (Folded(child->name) == folded) return child;
    }
    return nullptr;
  }
  // The pointer leads into the `values` vector, so it must be used before a value is added or
  // erased.
  StoredValue* FindValue(std::u16string_view valueName) {
    const std::u16string folded = Folded(valueName);
    for (StoredValue& stored : values) {
      if (Folded(stored.name) == folded) return &stored;
    }
    return nullptr;
  }
};

// A key of the merged view below HKEY_CLASSES_ROOT: the user's key and the machine's at one
// path below their Software\Classes keys, either of which may be missing.
struct MergedKey {
  std::vector<std::u16string> path;
  std::shared_ptr<Key> user;
  std::shared_ptr<Key> machine;
};

// Access is fixed at opening and is what Grants tests later. The merged pair is fixed too: its two
// pointers are those found at opening, while their children and values are read live on each call.
struct OpenKey {
  std::shared_ptr<Key> key;
  REGSAM access;
  // Below HKEY_CLASSES_ROOT; `key` is then the one that its values are written to.
  std::optional<MergedKey> merged;
};

// The size of `roots`, `kPredefinedKeys` and `kRootNames`, which share one order: an index found
// in one is used in the others.
constexpr std::size_t kRootCount = 7;
constexpr std::size_t kMaxKeyNameUnits = 255;
constexpr std::size_t kMaxValueNameUnits = 16383;
constexpr std::size_t kMaxDepth = 512;
// The registry's own rights, the six low bits from KEY_QUERY_VALUE (0x1) to KEY_CREATE_LINK
// (0x20).
constexpr REGSAM kKeyRights = 0x3F;
constexpr REGSAM kKnownAccessBits = kKeyRights | KEY_WOW64_64KEY | KEY_WOW64_32KEY |
                                    STANDARD_RIGHTS_ALL | ACCESS_SYSTEM_SECURITY | MAXIMUM_ALLOWED |
                                    GENERIC_ALL | GENERIC_EXECUTE | GENERIC_WRITE | GENERIC_READ;
// One of these bits is enough to make a request a writing one. MAXIMUM_ALLOWED is among them, so
// asking for it on a key the program may not change is refused, not reduced to reading. KEY_READ
// shares no bit with the set.
constexpr REGSAM kWritingRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE |
                                  GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED;

// Positions in the root arrays; moving an entry there means changing these as well.
constexpr std::size_t kClassesRootIndex = 0;
constexpr std::size_t kLocalMachineIndex = 2;

// Handles map a handle's number to what it opened; predefined keys are not in the map.
// `requestsToWrite` and `keyOpenings` are records for the tests and influence no call.
struct Registry {
  std::shared_ptr<Key> roots[kRootCount];
  std::map<std::uintptr_t, OpenKey> handles;
  ProcessRights rights = ProcessRights::kAdministrator;
  std::vector<std::string> requestsToWrite;
  std::size_t keyOpenings = 0;
};

Registry registry;

const HKEY kPredefinedKeys[kRootCount] = {
    HKEY_CLASSES_ROOT,     HKEY_CURRENT_USER,   HKEY_LOCAL_MACHINE, HKEY_USERS,
    HKEY_PERFORMANCE_DATA, HKEY_CURRENT_CONFIG, HKEY_DYN_DATA};
const char* const kRootNames[kRootCount] = {
    "HKEY_CLASSES_ROOT",     "HKEY_CURRENT_USER",   "HKEY_LOCAL_MACHINE", "HKEY_USERS",
    "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA"};

// Gives -1 for an ordinary handle, so callers test for `>= 0` to recognise a predefined key.
int PredefinedIndex(HKEY key) {
  for (std::size_t i = 0; i < kRootCount; ++i) {
    if (kPredefinedKeys[i] == key) return static_cast<int>(i);
  }
  return -1;
}

// Turns the test's Root into its slot. Two predefined keys, at 4 and 6, have no case here. The
// helpers that take a Root deal with kClassesRoot themselves before they come here, as that key is
// a view and not a tree.
std::shared_ptr<Key>& RootKey(Root root) {
  switch (root) {
    case Root::kClassesRoot:
      return registry.roots[0];
    case Root::kCurrentUser:
      return registry.roots[1];
    case Root::kLocalMachine:
      return registry.roots[2];
    case Root::kUsers:
      return registry.roots[3];
    case Root::kCurrentConfig:
      return registry.roots[5];
  }
  return registry.roots[0];
}

// Whether the program may change the key: its permissions allow it, and a standard user
// changes nothing of the machine's.
bool MayWrite(const Key& key) {
  // With a standard user, a kFull key below HKEY_LOCAL_MACHINE is refused and a kFull key below
  // HKEY_CURRENT_USER is not. A read-only key is refused to an administrator too.
  const bool machineKey = key.root == kClassesRootIndex || key.root == kLocalMachineIndex;
  return key.permissions == KeyPermissions::kFull &&
         !(machineKey && registry.rights == ProcessRights::kStandardUser);
}

// Records the wish, not the result: callers note it before they test the rights, so a refused
// write shows up as well. The entry holds the call and the key's own name, without its path.
void NoteRequestToWrite(std::string_view call, const Key& key) {
  registry.requestsToWrite.push_back(std::string(call) + " " + PrintableText(key.name));
}

// The key behind a handle, with the access it grants: a predefined key grants everything
// the program may do with it. A handle that is not open is a broken contract.
struct Resolved {
  // Null when the call must not go on; `status` then holds the error to return.
  std::shared_ptr<Key> key;
  REGSAM access = 0;
  LSTATUS status = ERROR_SUCCESS;
  std::optional<MergedKey> merged;
};

// Declared ahead because Resolve needs the view before the section that defines it.
MergedKey ClassesRootView();
std::shared_ptr<Key> ValueTarget(const MergedKey& key);

// The registry calls that may still run (StopRegistryAfter), and those that ran.
std::size_t registryCallsLeft = SIZE_MAX;
// Both counters change in TakeRegistryCall, and StopRegistryAfter sets both anew.
std::size_t registryCallsMade = 0;

// SIZE_MAX stands for no limit and is not counted down. After StopRegistryAfter(2), two calls run
// and the third is refused; `registryCallsMade` stays at 2. RegCloseKey does not come through
// here, so a program that was stopped can still close its handles.
bool TakeRegistryCall() {
  if (registryCallsLeft == 0) return false;
  if (registryCallsLeft != SIZE_MAX) --registryCallsLeft;
  ++registryCallsMade;
  return true;
}

// The common entry of the calls that work on a key: it takes one from the allowance, then tries
// the predefined keys, then the open handles. The order matters: a stopped call must fail even on
// a predefined key, which is not in the handle map.
Resolved Resolve(HKEY handle, std::string_view call) {
  if (!TakeRegistryCall()) return {nullptr, 0, ERROR_OPERATION_ABORTED, std::nullopt};
  const int root = PredefinedIndex(handle);
  if (root == static_cast<int>(kClassesRootIndex)) {
    // HKEY_CLASSES_ROOT itself is no key below it: what is written to it is the machine's.
    const MergedKey view = ClassesRootView();
    // The machine's classes key has to exist here, as its rights are read at once; ResetRegistry
    // makes it.
    const std::shared_ptr<Key> key = view.machine;
    // All bits set means that Grants says yes to any right. Where the program may not write,
    // KEY_READ remains, which lets queries and enumeration through and refuses KEY_SET_VALUE.
    return {key, MayWrite(*key) ? ~REGSAM{0} : KEY_READ, ERROR_SUCCESS, view};
  }
  if (root >= 0) {
    const std::shared_ptr<Key>& key = registry.roots[root];
    return {key, MayWrite(*key) ? ~REGSAM{0} : KEY_READ, ERROR_SUCCESS, std::nullopt};
  }
  const auto open = registry.handles.find(reinterpret_cast<std::uintptr_t>(handle));
  if (open == registry.handles.end()) {
    Violation(call, "a key handle that is not open (never opened, or closed already)");
    return {nullptr, 0, ERROR_INVALID_HANDLE, std::nullopt};
  }
  // The handle itself is still open and must still be closed; only work on the deleted key is
  // refused.
  if (open->second.key->deleted) return {nullptr, 0, ERROR_KEY_DELETED, std::nullopt};
  return {open->second.key, open->second.access, ERROR_SUCCESS, open->second.merged};
}

// A right the handle must carry. Missing, the call fails as Windows fails it; where the
// layer never means to go without the right, that is also a broken contract.
bool Grants(const Resolved& resolved, REGSAM right) {
  // Callers pass a single right, since one matching bit is enough. The two tests after it widen
  // the generic rights: a handle opened with GENERIC_READ grants KEY_QUERY_VALUE, as that bit is
  // part of KEY_READ, but not KEY_SET_VALUE.
  return (resolved.access & (right | MAXIMUM_ALLOWED | GENERIC_ALL)) != 0 ||
         ((right & KEY_READ) != 0 && (resolved.access & GENERIC_READ) != 0) ||
         ((right & KEY_WRITE) != 0 && (resolved.access & GENERIC_WRITE) != 0);
}

// Only records; the call goes on with the mask as given.
void CheckAccessMask(std::string_view call, REGSAM access) {
  if ((access & ~kKnownAccessBits) != 0) Violation(call, "access with bits no right has");
  if ((access & KEY_WOW64_64KEY) != 0 && (access & KEY_WOW64_32KEY) != 0) {
    Violation(call, "asks for both the 32-bit and the 64-bit view");
  }
}

bool AsksToWrite(REGSAM access) { return (access & kWritingRights) != 0; }

// Reading is permitted on any key; only a request with a writing right depends on MayWrite.
bool PermitsAccess(const Key& key, REGSAM access) { return MayWrite(key) || !AsksToWrite(access); }

std::vector<std::u16string> PathComponents(std::u16string_view path) {
  std::vector<std::u16string> components;
  std::size_t start = 0;
  // Empty pieces are dropped, so "a\\b\" yields "a" and "b", and an empty path yields nothing.
  // When no backslash is left, the min turns npos into the path's size, and `start` then steps
  // past it and ends the loop.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find(u'\\', start), path.size());
    if (end > start) components.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

// Follows the path below `from`; null when a key on the way is missing.
std::shared_ptr<Key> Find(std::shared_ptr<Key> from, std::u16string_view path) {
  // An empty path has no components and gives back `from` itself.
  for (const std::u16string& component : PathComponents(path)) {
    if (from == nullptr) break;
    from = from->Child(component);
  }
  return from;
}

// Both ways of opening end here. Each call gives a handle of its own, even for a key that is open
// already, so each has to be closed.
HKEY NewHandle(std::shared_ptr<Key> key, REGSAM access,
               std::optional<MergedKey> merged = std::nullopt) {
  const std::uintptr_t value = detail::NewHandleValue();
  registry.handles[value] = {std::move(key), access, std::move(merged)};
  return reinterpret_cast<HKEY>(value);
}

// --- The merged view of HKEY_CLASSES_ROOT ------------------------------------------------
// As the documentation describes it: HKEY_CURRENT_USER\Software\Classes first, then
// HKEY_LOCAL_MACHINE\Software\Classes. A value written to a key that the user has goes to
// the user's key; a new key goes to the machine's, whatever its parent. Which one a deletion
// takes is not promised; here it is the user's where the user has the key or value.

constexpr std::u16string_view kUserClassesPath = u"Software\\Classes";
// The case differs from the user's path, which makes no difference to lookups; it is the spelling
// that the seeded key shows in RegistryText.
constexpr std::u16string_view kMachineClassesPath = u"SOFTWARE\\Classes";
constexpr std::size_t kCurrentUserIndex = 1;

// Built anew for each use, so it sees classes keys as they are now. The path is empty: paths in
// the view count from the two classes keys.
MergedKey ClassesRootView() {
  return {{},
          Find(registry.roots[kCurrentUserIndex], kUserClassesPath),
          Find(registry.roots[kLocalMachineIndex], kMachineClassesPath)};
}

// Steps down on both sides at once. A side that is missing stays missing from there on, and both
// may end up null, which callers find out through Exists. The path grows in any case, so that
// MachineKeyMadeFor can make the machine's side later.
MergedKey MergedChild(const MergedKey& parent, const std::u16string& name) {
  MergedKey child{parent.path, nullptr, nullptr};
  child.path.push_back(name);
  if (parent.user != nullptr) child.user = parent.user->Child(name);
  if (parent.machine != nullptr) child.machine = parent.machine->Child(name);
  return child;
}

bool Exists(const MergedKey& key) { return key.user != nullptr || key.machine != nullptr; }

// Null when neither side has the key, so callers test Exists first.
std::shared_ptr<Key> ValueTarget(const MergedKey& key) {
  return key.user != nullptr ? key.user : key.machine;
}

// The sub-keys of both, the user's first; a name that both have is the user's key.
std::vector<std::shared_ptr<Key>> MergedChildren(const MergedKey& key) {
  std::vector<std::shared_ptr<Key>> children;
  if (key.user != nullptr) children = key.user->children;
  if (key.machine == nullptr) return children;
  for (const auto& child : key.machine->children) {
    // With A and B on the user's side and b and C on the machine's, the result is A, B, C: the
    // machine's b is hidden by the user's B.
    if (key.user == nullptr || key.user->Child(child->name) == nullptr) children.push_back(child);
  }
  return children;
}

// Values follow the same rule as sub-keys: the user's come first and hide the machine's of the
// same folded name. The result is a copy, so changes to it do not reach the registry.
std::vector<StoredValue> MergedValues(const MergedKey& key) {
  std::vector<StoredValue> values;
  if (key.user != nullptr) values = key.user->values;
  if (key.machine == nullptr) return values;
  for (const StoredValue& stored : key.machine->values) {
    if (key.user == nullptr || key.user->FindValue(stored.name) == nullptr) {
      values.push_back(stored);
    }
  }
  return values;
}

// The key that holds the named value: the user's where it has it, else the machine's.
std::shared_ptr<Key> ValueHolder(const MergedKey& key, std::u16string_view name) {
  // Looked up by value and not by key: when the user has the key but not this value, the machine's
  // value still shows through.
  if (key.user != nullptr && key.user->FindValue(name) != nullptr) return key.user;
  if (key.machine != nullptr && key.machine->FindValue(name) != nullptr) return key.machine;
  return nullptr;
}

// The machine's key at the merged key's path, made with every missing one on the way (where
// only the user had them) when the program may; null when it may not.
std::shared_ptr<Key> MachineKeyMadeFor(std::string_view call, const MergedKey& key) {
  // Starts from the tree and not from `key.machine`, which is null where only the user has the
  // key.
  std::shared_ptr<Key> machine = Find(registry.roots[kLocalMachineIndex], kMachineClassesPath);
  for (const std::u16string& name : key.path) {
    if (machine == nullptr) return nullptr;
    std::shared_ptr<Key> child = machine->Child(name);
    if (child == nullptr) {
      // Each missing key needs the right to change the one above it. Each key made counts as a
      // registry change of its own, so a test can see the ones made on the way.
      if (!MayWrite(*machine)) return nullptr;
      child = std::make_shared<Key>();
      child->name = name;
      child->root = kLocalMachineIndex;
      machine->children.push_back(child);
      detail::NoteRegistryChange(call);
    }
    machine = child;
  }
  return machine;
}

// All components are followed in the view before anything is tested, so a path may go through a
// key that only one side has. The handle then carries the pair for reading and the target for
// writing.
LSTATUS OpenMergedKey(const MergedKey& parent, const std::vector<std::u16string>& components,
                      std::string_view call, REGSAM access, PHKEY result) {
  MergedKey key = parent;
  for (const std::u16string& name : components) key = MergedChild(key, name);
  if (!Exists(key)) return ERROR_FILE_NOT_FOUND;
  const std::shared_ptr<Key> target = ValueTarget(key);
  // Noted before the refusal on the next line, so that denied attempts are recorded as well.
  if (AsksToWrite(access)) NoteRequestToWrite(call, *target);
  if (!PermitsAccess(*target, access)) return ERROR_ACCESS_DENIED;
  *result = NewHandle(target, access, std::move(key));
  return ERROR_SUCCESS;
}

// Walks the view and makes what neither side has, always on the machine's side. If the user alone
// has "a" and "a\b" is asked for, the machine first gets its own "a" and then "b" below it.
LSTATUS CreateMergedKey(const MergedKey& parent, const std::vector<std::u16string>& components,
                        std::string_view call, REGSAM access, PHKEY result, LPDWORD disposition) {
  MergedKey key = parent;
  bool created = false;
  for (const std::u16string& name : components) {
    MergedKey child = MergedChild(key, name);
    if (!Exists(child)) {
      // The path counts levels below HKEY_CLASSES_ROOT, so the 513th level is refused.
      if (child.path.size() > kMaxDepth) return ERROR_INVALID_PARAMETER;
      const std::shared_ptr<Key> machineParent = MachineKeyMadeFor(call, key);
      // Null means that a key on the way could not be made; the second test covers a parent that
      // was there already but may not be changed.
      if (machineParent == nullptr || !MayWrite(*machineParent)) return ERROR_ACCESS_DENIED;
      child.machine = std::make_shared<Key>();
      child.machine->name = name;
      child.machine->root = kLocalMachineIndex;
      machineParent->children.push_back(child.machine);
      created = true;
      detail::NoteRegistryChange(call);
    }
    key = std::move(child);
  }
  const std::shared_ptr<Key> target = ValueTarget(key);
  // Decided by the target alone: a standard user may open the user's key for writing, but not a
  // key that only the machine has.
  if (!PermitsAccess(*target, access)) return ERROR_ACCESS_DENIED;
  *result = NewHandle(target, access, std::move(key));
  if (disposition != nullptr)
    *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

// Deletes the user's key where the user has it, else the machine's; either must have no
// sub-keys of its own.
LSTATUS DeleteMergedKey(const MergedKey& parent, const std::vector<std::u16string>& components,
                        std::string_view call) {
  // The owner is the parent of the last component, as the doomed key has to be removed from its
  // list. The caller makes sure that there is at least one component.
  MergedKey owner = parent;
  for (std::size_t i = 0; i + 1 < components.size(); ++i) owner = MergedChild(owner, components[i]);
  const MergedKey key = MergedChild(owner, components.back());
  if (!Exists(key)) return ERROR_FILE_NOT_FOUND;
  const std::shared_ptr<Key> doomed = ValueTarget(key);
  NoteRequestToWrite(call, *doomed);
  if (!doomed->children.empty() || !MayWrite(*doomed)) return ERROR_ACCESS_DENIED;
  doomed->deleted = true;
  // The key is taken from the side it was found on. That side of the owner cannot be null, since
  // MergedChild finds a child only through it. After the user's key is gone, a machine key of the
  // same name becomes visible in its place.
  std::erase(doomed == key.user ? owner.user->children : owner.machine->children, doomed);
  detail::NoteRegistryChange(call);
  return ERROR_SUCCESS;
}

// What the handle's key holds, merged below HKEY_CLASSES_ROOT.
std::vector<std::shared_ptr<Key>> ChildrenOf(const Resolved& resolved) {
  return resolved.merged ? MergedChildren(*resolved.merged) : resolved.key->children;
}

std::vector<StoredValue> ValuesOf(const Resolved& resolved) {
  return resolved.merged ? MergedValues(*resolved.merged) : resolved.key->values;
}

// The results differ: in the merged view the holder is null when no side has the value, while for
// an ordinary key it is the key itself, whether or not the value is there. Callers therefore look
// the value up again.
std::shared_ptr<Key> HolderOfValue(const Resolved& resolved, std::u16string_view name) {
  return resolved.merged ? ValueHolder(*resolved.merged, name) : resolved.key;
}

MergedKey MergedKeyAt(std::u16string_view path) {
  MergedKey key = ClassesRootView();
  for (const std::u16string& name : PathComponents(path)) key = MergedChild(key, name);
  return key;
}

// A name of 255 units passes, one of 256 does not; the limit is for each component and not for the
// path.
bool NameTooLong(const std::vector<std::u16string>& components) {
  return std::any_of(components.begin(), components.end(),
                     [](const std::u16string& c) { return c.size() > kMaxKeyNameUnits; });
}

// Records the missing pointer and nothing more; a caller that cannot go on without it returns the
// error itself.
void CheckOutPointer(std::string_view call, const void* pointer, std::string_view what) {
  if (pointer == nullptr) Violation(call, std::string(what) + " is required");
}

// Checks what RegSetValueExW is given against its type: a string counts its terminating
// NUL, a multi-string ends with an empty string, a DWORD is four bytes.
void CheckValueData(DWORD type, const BYTE* data, DWORD size) {
  // None of these findings stops the write: they go on record, and RegSetValueExW continues.
  constexpr std::string_view call = "RegSetValueExW";
  if (data == nullptr && size > 0) Violation(call, "cbData without data");
  if (data == nullptr) return;
  // Puts a unit together from two bytes, low byte first: 41 00 gives 0x0041. Reading by bytes
  // needs no alignment of the caller's data.
  const auto unitAt = [&](DWORD index) {
    return static_cast<char16_t>(data[2 * index] | (data[2 * index + 1] << 8));
  };
  const DWORD units = size / 2;
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
      // "ab" must come with 6 bytes, three units of which the last is NUL. With 4 bytes the last
      // unit is "b" and the NUL was not counted. Testing for zero units first keeps `units - 1`
      // from wrapping.
      if (size % 2 != 0 || units == 0 || unitAt(units - 1) != 0) {
        Violation(call, "a string whose cbData (" + std::to_string(size) +
                            ") does not end with its terminating NUL");
        return;
      }
      // Looks for a NUL before the last unit: "ab" given with 8 bytes has one at index 2, so the
      // size counts more than the string.
      for (DWORD i = 0; i + 1 < units; ++i) {
        if (unitAt(i) == 0) {
          Violation(call, "a string whose cbData (" + std::to_string(size) +
                              ") reaches past its terminating NUL");
          return;
        }
      }
      return;
    }
    case REG_MULTI_SZ:
      // One NUL ends the last string and another the list: a list with only "a" takes 6 bytes. Two
      // NULs alone, 4 bytes, pass as well.
      if (size % 2 != 0 || units < 2 || unitAt(units - 1) != 0 || unitAt(units - 2) != 0) {
        Violation(call, "a multi-string whose cbData (" + std::to_string(size) +
                            ") does not end with two NULs");
      }
      return;
    case REG_DWORD:
      if (size != 4) Violation(call, "a DWORD of " + std::to_string(size) + " bytes");
      return;
    default:
      return;
  }
}

// Deletes a key without sub-keys, for RegDeleteKeyW and RegDeleteKeyExW. The parent
// handle's access does not matter: the key itself is opened with DELETE.
LSTATUS DeleteKey(std::string_view call, HKEY parent, const wchar_t* subKey) {
  const Resolved resolved = Resolve(parent, call);
  if (resolved.key == nullptr) return resolved.status;
  // Tested after Resolve, so this mistake still takes one call from the allowance of
  // StopRegistryAfter.
  if (subKey == nullptr || *subKey == 0) {
    Violation(call, "names no key to delete");
    return ERROR_INVALID_PARAMETER;
  }
  const std::vector<std::u16string> components = PathComponents(TextOf(subKey));
  // A name made only of backslashes has no components; it passes by here and ends below as
  // ERROR_FILE_NOT_FOUND, which keeps DeleteMergedKey from an empty list.
  if (resolved.merged && !components.empty()) {
    return DeleteMergedKey(*resolved.merged, components, call);
  }
  std::shared_ptr<Key> owner = resolved.key;
  // Stops one component short, at the parent: for "a\b\c" the owner is "a\b". A missing key on the
  // way leaves the owner null.
  for (std::size_t i = 0; owner != nullptr && i + 1 < components.size(); ++i) {
    owner = owner->Child(components[i]);
  }
  const std::shared_ptr<Key> doomed =
      owner != nullptr && !components.empty() ? owner->Child(components.back()) : nullptr;
  if (doomed == nullptr) return ERROR_FILE_NOT_FOUND;
  NoteRequestToWrite(call, *doomed);
  // Sub-keys and missing rights give the same error, so a caller that deletes a tree has to go
  // from the leaves up.
  if (!doomed->children.empty() || !MayWrite(*doomed)) {
    return ERROR_ACCESS_DENIED;
  }
  // The mark is for handles that are still open on the key: they share it after the parent's list
  // has let go of it, and learn from the mark that it is gone.
  doomed->deleted = true;
  std::erase(owner->children, doomed);
  detail::NoteRegistryChange(call);
  return ERROR_SUCCESS;
}

// Two digits for each byte, high half first: 61 00 becomes "6100". BytesOfHex reads it back.
std::string Hex(const std::vector<std::uint8_t>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const std::uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text;
}

// Writes a key's values, then each child followed by all that is below it. Both are sorted by
// folded name, so two registries with the same content give the same text however they were built.
// The key's own line is written by its parent's call, so a root has none.
void AppendText(const Key& key, const std::string& path, std::string& text) {
  std::vector<const StoredValue*> values;
  for (const StoredValue& stored : key.values) values.push_back(&stored);
  std::sort(values.begin(), values.end(), [](const StoredValue* a, const StoredValue* b) {
    return Folded(a->name) < Folded(b->name);
  });
  for (const StoredValue* stored : values) {
    // The default value, whose name is empty, shows as "@". A line reads like "HKEY_CURRENT_USER\A
    // | x = 4:01000000": key, name, type in decimal, data in hex.
    text += path + " | " + (stored->name.empty() ? "@" : PrintableText(stored->name)) + " = " +
            std::to_string(stored->value.type) + ":" + Hex(stored->value.data) + "\n";
  }
  std::vector<const Key*> children;
  for (const auto& child : key.children) children.push_back(child.get());
  std::sort(children.begin(), children.end(),
            [](const Key* a, const Key* b) { return Folded(a->name) < Folded(b->name); });
  for (const Key* child : children) {
    const std::string childPath = path + "\\" + PrintableText(child->name);
    text += childPath + (child->permissions == KeyPermissions::kReadOnly ? " (read-only)\n" : "\n");
    AppendText(*child, childPath, text);
  }
}

// Same order as AppendText, but as entries: one with the flag false for a key, one with the flag
// true for each of its values.
void AppendEntries(const Key& key, const std::u16string& path,
                   std::vector<RegistryEntry>& entries) {
  std::vector<const StoredValue*> values;
  for (const StoredValue& stored : key.values) values.push_back(&stored);
  std::sort(values.begin(), values.end(), [](const StoredValue* a, const StoredValue* b) {
    return Folded(a->name) < Folded(b->name);
  });
  for (const StoredValue* stored : values) {
    entries.push_back({path, true, stored->name, stored->value});
  }
  std::vector<const Key*> children;
  for (const auto& child : key.children) children.push_back(child.get());
  std::sort(children.begin(), children.end(),
            [](const Key* a, const Key* b) { return Folded(a->name) < Folded(b->name); });
  const MergedKey view = ClassesRootView();
  for (const Key* child : children) {
    // The two classes keys show below HKEY_CLASSES_ROOT.
    if (child == view.user.get() || child == view.machine.get()) continue;
    const std::u16string childPath = path + u"\\" + child->name;
    entries.push_back({childPath, false, u"", {}});
    AppendEntries(*child, childPath, entries);
  }
}

void AppendMergedEntries(const MergedKey& key, const std::u16string& path,
                         std::vector<RegistryEntry>& entries) {
  // Sorted after merging, so the order does not show which side a value came from.
  std::vector<StoredValue> values = MergedValues(key);
  std::sort(values.begin(), values.end(), [](const StoredValue& a, const StoredValue& b) {
    return Folded(a.name) < Folded(b.name);
  });
  for (const StoredValue& stored : values)
    entries.push_back({path, true, stored.name, stored.value});
  std::vector<std::shared_ptr<Key>> children = MergedChildren(key);
  std::sort(children.begin(), children.end(),
            [](const auto& a, const auto& b) { return Folded(a->name) < Folded(b->name); });
  for (const auto& child : children) {
    const std::u16string childPath = path + u"\\" + child->name;
    entries.push_back({childPath, false, u"", {}});
    // Descends through MergedChild and not through `child`, which is one side's key and would
    // leave out what the other side has below it.
    AppendMergedEntries(MergedChild(key, child->name), childPath, entries);
  }
}

// The reverse of PrintableText.
std::u16string UnitsOfPrintableText(std::string_view text) {
  std::u16string units;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, 2) == "\\u" && i + 6 <= text.size()) {
      units += static_cast<char16_t>(std::stoul(std::string(text.substr(i + 2, 4)), nullptr, 16));
      i += 5;
    } else {
      // The detour through unsigned char keeps a byte above 0x7F from being widened as a negative
      // number.
      units += static_cast<char16_t>(static_cast<unsigned char>(text[i]));
    }
  }
  return units;
}

std::vector<std::uint8_t> BytesOfHex(std::string_view hex) {
  std::vector<std::uint8_t> bytes;
  // Takes whole pairs only, so a single digit left at the end is ignored.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(
        static_cast<std::uint8_t>(std::stoul(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

// Compares the exact spelling, unlike key lookups, which fold. The names come from the roots, so
// ResetRegistry must have run.
int RootIndexNamed(std::u16string_view name) {
  for (std::size_t i = 0; i < kRootCount; ++i) {
    if (registry.roots[i]->name == name) return static_cast<int>(i);
  }
  return -1;
}

// The key at `path` below the root, made with every missing one on the way.
std::shared_ptr<Key> SeededKey(std::size_t root, std::u16string_view path) {
  // Seeding stands outside the program under test: it asks for no rights, notes no change and uses
  // none of the allowed calls.
  std::shared_ptr<Key> key = registry.roots[root];
  for (const std::u16string& component : PathComponents(path)) {
    std::shared_ptr<Key> child = key->Child(component);
    if (child == nullptr) {
      child = std::make_shared<Key>();
      child->name = component;
      child->root = root;
      key->children.push_back(child);
    }
    key = child;
  }
  return key;
}

// GetProcAddress hands out RegDeleteKeyExW, which the layer calls through its own pointer
// type: the system's signature in the platform's names. The entry point has exactly that
// type, as the sanitizer's check of calls through function pointers wants.
platform::LSTATUS DeleteKeyExEntry(platform::HKEY key, platform::LPCWSTR subKey,
                                   platform::REGSAM view, platform::DWORD reserved) {
  return ::RegDeleteKeyExW(reinterpret_cast<HKEY>(key), reinterpret_cast<const wchar_t*>(subKey),
                           view, reserved);
}

// Two distinct numbers that are compared and handed back, with nothing behind them.
const HMODULE kAdvapi32 = reinterpret_cast<HMODULE>(std::uintptr_t{0x7FFA0000});
const HMODULE kKernel32 = reinterpret_cast<HMODULE>(std::uintptr_t{0x7FFB0000});

}  // namespace

namespace detail {

// Brings the registry to the state each test starts from. The roots must exist before the classes
// keys are seeded below them. Handles are dropped without a report, so AddRegistryLeaks has to
// come first.
void ResetRegistry() {
  registry.handles.clear();
  for (std::size_t i = 0; i < kRootCount; ++i) {
    registry.roots[i] = std::make_shared<Key>();
    registry.roots[i]->name =
        std::u16string(kRootNames[i], kRootNames[i] + std::strlen(kRootNames[i]));
    // SeededKey and RegCreateKeyExW hand this index on to new keys, and MayWrite reads it to tell
    // the machine's keys from the user's.
    registry.roots[i]->root = i;
  }
  // Every system has both classes keys that HKEY_CLASSES_ROOT merges.
  SeededKey(kCurrentUserIndex, kUserClassesPath);
  SeededKey(kLocalMachineIndex, kMachineClassesPath);
  registry.rights = ProcessRights::kAdministrator;
  registry.requestsToWrite.clear();
  registry.keyOpenings = 0;
  // Lifts the limit of an earlier test and sets the count of calls made to 0.
  StopRegistryAfter(SIZE_MAX);
}

// Only handles from NewHandle are in the map; a predefined key that RegOpenKeyExW handed back
// needs no closing and is not reported.
void AddRegistryLeaks(std::vector<std::string>& leaks) {
  for (const auto& [value, open] : registry.handles) {
    leaks.push_back("registry key " + PrintableText(open.key->name) + " is still open");
  }
}

}  // namespace detail

// Below HKEY_CLASSES_ROOT a test seeds the machine's classes, where a new key lands.
void SeedKey(Root root, std::u16string_view path, KeyPermissions permissions) {
  if (root == Root::kClassesRoot) {
    return SeedKey(Root::kLocalMachine,
                   std::u16string(kMachineClassesPath) + u"\\" + std::u16string(path), permissions);
  }
  // The permissions go to the last key of the path only; keys made on the way keep kFull. Seeding
  // an existing key again replaces its permissions but keeps its values and children.
  SeededKey(RootKey(root)->root, path)->permissions = permissions;
}

void SetProcessRights(ProcessRights rights) { registry.rights = rights; }

void SeedValue(Root root, std::u16string_view path, std::u16string_view name, const Value& value) {
  if (root == Root::kClassesRoot) {
    return SeedValue(Root::kLocalMachine,
                     std::u16string(kMachineClassesPath) + u"\\" + std::u16string(path), name,
                     value);
  }
  // Looks before seeding, because SeedKey would replace the permissions of a key that exists. When
  // the key is missing it is made, and the second round finds it.
  const std::shared_ptr<Key> key = Find(RootKey(root), path);
  if (key == nullptr) {
    SeedKey(root, path);
    return SeedValue(root, path, name, value);
  }
  // A value of the same folded name gets the new type and data but keeps its old spelling and
  // place.
  if (StoredValue* stored = key->FindValue(name)) {
    stored->value = value;
  } else {
    key->values.push_back({std::u16string(name), value});
  }
}

bool HasKey(Root root, std::u16string_view path) {
  if (root == Root::kClassesRoot) return Exists(MergedKeyAt(path));
  return Find(RootKey(root), path) != nullptr;
}

std::optional<Value> FindValue(Root root, std::u16string_view path, std::u16string_view name) {
  // Below HKEY_CLASSES_ROOT the holder is already the side that has the value, the user's first;
  // elsewhere it is just the key, which may lack the value.
  const std::shared_ptr<Key> key =
      root == Root::kClassesRoot ? ValueHolder(MergedKeyAt(path), name) : Find(RootKey(root), path);
  if (key == nullptr) return std::nullopt;
  const StoredValue* stored = key->FindValue(name);
  if (stored == nullptr) return std::nullopt;
  return stored->value;
}

// Shows the trees as they are stored, without merging: classes appear below the user's and the
// machine's Software keys.
std::string RegistryText() {
  std::string text;
  for (std::size_t i = 0; i < kRootCount; ++i) {
    AppendText(*registry.roots[i], kRootNames[i], text);
  }
  return text;
}

void LoadRegistryText(std::string_view text) {
  // Loading replaces everything, also rights, open handles and the call limit; settings for a test
  // must therefore come after it.
  detail::ResetRegistry();
  for (std::size_t start = 0; start < text.size();) {
    // The last line needs no line break: the min then ends it at the end of the text.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // The bar decides what the line is: with it a value, without it a key. When there is none,
    // npos makes the key text the whole line.
    const std::size_t bar = line.find(" | ");
    std::string_view keyText = line.substr(0, bar);
    KeyPermissions permissions = KeyPermissions::kFull;
    if (bar == std::string_view::npos && keyText.ends_with(" (read-only)")) {
      keyText.remove_suffix(std::string_view(" (read-only)").size());
      permissions = KeyPermissions::kReadOnly;
    }
    const std::u16string keyPath = UnitsOfPrintableText(keyText);
    const std::size_t rootEnd = std::min(keyPath.find(u'\\'), keyPath.size());
    // In "HKEY_USERS\a\b" the part before the first backslash names the root, and "a\b" is left
    // for SeededKey. A root alone leaves an empty path, which means the root itself.
    const int root = RootIndexNamed(keyPath.substr(0, rootEnd));
    if (root < 0) {
      Violation("LoadRegistryText", "a line that names no predefined key: " + std::string(line));
      return;
    }
    const std::u16string below = rootEnd < keyPath.size() ? keyPath.substr(rootEnd + 1) : u"";
    // Makes the key when it is missing, so a value line does not depend on a key line before it.
    std::shared_ptr<Key> key = SeededKey(static_cast<std::size_t>(root), below);
    if (bar == std::string_view::npos) {
      key->permissions = permissions;
      continue;
    }
    const std::string_view valueText = line.substr(bar + 3);
    // Searched from the end, so that a name may itself contain " = ": "a = b = 1:6100" splits into
    // the name "a = b", type 1 and the bytes 61 00. The colon is searched from there on, so one in
    // the name does no harm.
    const std::size_t equals = valueText.rfind(" = ");
    const std::size_t colon = valueText.find(':', equals);
    if (equals == std::string_view::npos || colon == std::string_view::npos) {
      Violation("LoadRegistryText", "a value line without type and data: " + std::string(line));
      return;
    }
    const std::string_view nameText = valueText.substr(0, equals);
    Value value{static_cast<std::uint32_t>(
                    std::stoul(std::string(valueText.substr(equals + 3, colon - equals - 3)))),
                BytesOfHex(valueText.substr(colon + 1))};
    key->values.push_back(
        {nameText == "@" ? u"" : UnitsOfPrintableText(nameText), std::move(value)});
  }
}

// Unlike RegistryText, this lists what a reader of the registry would see: the merged classes
// first, then the other roots. AppendEntries leaves the two stored classes keys out, so that their
// content is not listed twice.
std::vector<RegistryEntry> RegistryEntries() {
  std::vector<RegistryEntry> entries;
  AppendMergedEntries(ClassesRootView(), registry.roots[kClassesRootIndex]->name, entries);
  for (std::size_t i = 0; i < kRootCount; ++i) {
    if (i != kClassesRootIndex) AppendEntries(*registry.roots[i], registry.roots[i]->name, entries);
  }
  return entries;
}

std::vector<std::string> RequestsToWrite() { return registry.requestsToWrite; }

std::size_t KeyOpenings() { return registry.keyOpenings; }
void StopRegistryAfter(std::size_t calls) {
  // The allowance starts to count from this call, together with RegistryCallsMade.
  registryCallsLeft = calls;
  registryCallsMade = 0;
}

std::size_t RegistryCallsMade() { return registryCallsMade; }

}  // namespace win32_fake

using namespace win32_fake;

LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                      PHKEY phkResult) {
  constexpr std::string_view call = "RegOpenKeyExW";
  // Counts every attempt, also those that fail; RegCreateKeyExW adds to the same number.
  ++registry.keyOpenings;
  if (ulOptions != 0) Violation(call, "ulOptions is not 0");
  CheckAccessMask(call, samDesired);
  CheckOutPointer(call, phkResult, "phkResult");
  if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
  const Resolved parent = Resolve(hKey, call);
  if (parent.key == nullptr) return parent.status;
  const std::u16string path = TextOf(lpSubKey);
  // A predefined key with no sub-key is handed back itself, not a new handle.
  if (path.empty() && PredefinedIndex(hKey) >= 0) {
    // Opening the root itself still needs the rights asked for, although no new handle is made.
    if (AsksToWrite(samDesired)) NoteRequestToWrite(call, *parent.key);
    if (!PermitsAccess(*parent.key, samDesired)) return ERROR_ACCESS_DENIED;
    *phkResult = hKey;
    return ERROR_SUCCESS;
  }
  const std::vector<std::u16string> components = PathComponents(path);
  // Tested before the lookup, so a name that could not exist gives ERROR_INVALID_PARAMETER and not
  // ERROR_FILE_NOT_FOUND.
  if (NameTooLong(components)) return ERROR_INVALID_PARAMETER;
  if (parent.merged) return OpenMergedKey(*parent.merged, components, call, samDesired, phkResult);
  // An empty path on an ordinary handle finds the parent key itself, which then gets a second
  // handle with its own access.
  const std::shared_ptr<Key> key = Find(parent.key, path);
  if (key == nullptr) return ERROR_FILE_NOT_FOUND;
  if (AsksToWrite(samDesired)) NoteRequestToWrite(call, *key);
  if (!PermitsAccess(*key, samDesired)) return ERROR_ACCESS_DENIED;
  *phkResult = NewHandle(key, samDesired);
  return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR /*lpClass*/,
                        DWORD dwOptions, REGSAM samDesired,
                        LPSECURITY_ATTRIBUTES /*lpSecurityAttributes*/, PHKEY phkResult,
                        LPDWORD lpdwDisposition) {
  constexpr std::string_view call = "RegCreateKeyExW";
  ++registry.keyOpenings;
  if (lpSubKey == nullptr) Violation(call, "lpSubKey is null");
  if (lpSubKey != nullptr && *lpSubKey == L'\\')
    Violation(call, "lpSubKey begins with a backslash");
  if (Reserved != 0) Violation(call, "Reserved is not 0");
  if (dwOptions != REG_OPTION_NON_VOLATILE) {
    Violation(call,
              "dwOptions is not REG_OPTION_NON_VOLATILE: the key would not survive a restart");
  }
  CheckAccessMask(call, samDesired);
  CheckOutPointer(call, phkResult, "phkResult");
  // The two pointers the call cannot do without. The findings above were only recorded, so this is
  // where it stops.
  if (phkResult == nullptr || lpSubKey == nullptr) return ERROR_INVALID_PARAMETER;
  const Resolved parent = Resolve(hKey, call);
  if (parent.key == nullptr) return parent.status;

  // Noted on the parent and before it is known whether the key exists: even a call that only opens
  // an existing key counts as a request to write.
  NoteRequestToWrite(call, *parent.key);
  const std::vector<std::u16string> components = PathComponents(TextOf(lpSubKey));
  if (NameTooLong(components)) return ERROR_INVALID_PARAMETER;
  if (parent.merged) {
    return CreateMergedKey(*parent.merged, components, call, samDesired, phkResult,
                           lpdwDisposition);
  }
  // Creation is checked against the keys' permissions, not against the access that the
  // parent handle was opened with.
  std::shared_ptr<Key> key = parent.key;
  bool created = false;
  // Counts the keys this call makes, not the depth in the tree: the 513th new one is refused, and
  // those made before it stay.
  std::size_t depth = 0;
  for (const std::u16string& component : components) {
    std::shared_ptr<Key> child = key->Child(component);
    if (child == nullptr) {
      // Only a missing key needs the right to change its parent, so a path of existing keys can be
      // walked through read-only ones.
      if (!MayWrite(*key)) return ERROR_ACCESS_DENIED;
      if (++depth > kMaxDepth) return ERROR_INVALID_PARAMETER;
      child = std::make_shared<Key>();
      child->name = component;
      child->root = key->root;
      key->children.push_back(child);
      // One new key on the path is enough for REG_CREATED_NEW_KEY. If the last component is
      // missing, it is always among the new ones.
      created = true;
      detail::NoteRegistryChange(call);
    }
    key = child;
  }
  // Can refuse only a key that was there already: a new one has full permissions and the same root
  // as a parent that passed MayWrite.
  if (!PermitsAccess(*key, samDesired)) return ERROR_ACCESS_DENIED;
  *phkResult = NewHandle(key, samDesired);
  if (lpdwDisposition != nullptr) {
    *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  }
  return ERROR_SUCCESS;
}

// Closing a predefined key is allowed and does nothing; any other handle closes once.
LSTATUS RegCloseKey(HKEY hKey) {
  if (PredefinedIndex(hKey) >= 0) return ERROR_SUCCESS;
  if (registry.handles.erase(reinterpret_cast<std::uintptr_t>(hKey)) == 0) {
    Violation("RegCloseKey", "a key handle that is not open (never opened, or closed already)");
    return ERROR_INVALID_HANDLE;
  }
  return ERROR_SUCCESS;
}

LSTATUS RegDeleteKeyExW(HKEY hKey, LPCWSTR lpSubKey, REGSAM samDesired, DWORD Reserved) {
  constexpr std::string_view call = "RegDeleteKeyExW";
  // The view is checked but does not steer the lookup, as there is one tree for both views.
  if (samDesired != 0 && samDesired != KEY_WOW64_32KEY && samDesired != KEY_WOW64_64KEY) {
    Violation(call, "samDesired is neither 0 nor one registry view");
  }
  if (Reserved != 0) Violation(call, "Reserved is not 0");
  return DeleteKey(call, hKey, lpSubKey);
}

LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  return DeleteKey("RegDeleteKeyW", hKey, lpSubKey);
}

LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName,
                      LPDWORD lpReserved, LPWSTR lpClass, LPDWORD lpcchClass,
                      PFILETIME lpftLastWriteTime) {
  constexpr std::string_view call = "RegEnumKeyExW";
  if (lpReserved != nullptr) Violation(call, "lpReserved is not null");
  CheckOutPointer(call, lpName, "lpName");
  CheckOutPointer(call, lpcchName, "lpcchName");
  if (lpClass != nullptr && lpcchClass == nullptr) Violation(call, "lpClass without lpcchClass");
  if (lpName == nullptr || lpcchName == nullptr) return ERROR_INVALID_PARAMETER;
  const Resolved resolved = Resolve(hKey, call);
  if (resolved.key == nullptr) return resolved.status;
  // Here the missing right is a broken contract as well as an error, other than in RegSetValueExW,
  // where it is an error alone.
  if (!Grants(resolved, KEY_ENUMERATE_SUB_KEYS)) {
    Violation(call, "the handle was opened without KEY_ENUMERATE_SUB_KEYS");
    return ERROR_ACCESS_DENIED;
  }
  const std::vector<std::shared_ptr<Key>> children = ChildrenOf(resolved);
  if (dwIndex >= children.size()) return ERROR_NO_MORE_ITEMS;
  // Counts from the end: with A, B and C in order of creation, index 0 gives C and index 2 gives
  // A. The list is built on each call, so deleting a key while enumerating shifts the indexes:
  // once C is gone, index 0 gives B.
  const std::u16string& name = children[children.size() - 1 - dwIndex]->name;
  // The size goes in with room for the NUL and comes out without it: "abc" needs 4 and reports 3.
  // When it is too small, neither the buffer nor the count is touched, so the caller has to choose
  // a larger size itself.
  if (name.size() + 1 > *lpcchName) return ERROR_MORE_DATA;
  std::copy(name.begin(), name.end(), lpName);
  lpName[name.size()] = 0;
  *lpcchName = static_cast<DWORD>(name.size());
  // No class names are kept, so each key reports an empty one.
  if (lpClass != nullptr && lpcchClass != nullptr && *lpcchClass > 0) {
    lpClass[0] = 0;
    *lpcchClass = 0;
  }
  if (lpftLastWriteTime != nullptr) *lpftLastWriteTime = {};
  return ERROR_SUCCESS;
}

LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                         LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                         LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                         LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime) {
  constexpr std::string_view call = "RegQueryInfoKeyW";
  if (lpReserved != nullptr) Violation(call, "lpReserved is not null");
  if (lpClass != nullptr && lpcchClass == nullptr) Violation(call, "lpClass without lpcchClass");
  const Resolved resolved = Resolve(hKey, call);
  if (resolved.key == nullptr) return resolved.status;
  if (!Grants(resolved, KEY_QUERY_VALUE)) {
    Violation(call, "the handle was opened without KEY_QUERY_VALUE");
    return ERROR_ACCESS_DENIED;
  }
  // Each count differs from the others wherever the key allows, so that two swapped
  // out-pointers give the caller a wrong answer.
  const std::vector<std::shared_ptr<Key>> children = ChildrenOf(resolved);
  // Taken through the same helpers as enumeration, so the counts fit what RegEnumKeyExW and
  // RegEnumValueW will hand out.
  const std::vector<StoredValue> values = ValuesOf(resolved);
  DWORD longestChild = 0;
  for (const auto& child : children) {
    longestChild = std::max(longestChild, static_cast<DWORD>(child->name.size()));
  }
  DWORD longestName = 0;
  DWORD largestData = 0;
  for (const StoredValue& stored : values) {
    // Names are measured in units without the NUL, data in bytes. A caller that sizes a name
    // buffer from this must add one.
    longestName = std::max(longestName, static_cast<DWORD>(stored.name.size()));
    largestData = std::max(largestData, static_cast<DWORD>(stored.value.data.size()));
  }
  if (lpClass != nullptr && lpcchClass != nullptr && *lpcchClass > 0) lpClass[0] = 0;
  if (lpcchClass != nullptr) *lpcchClass = 0;
  if (lpcSubKeys != nullptr) *lpcSubKeys = static_cast<DWORD>(children.size());
  if (lpcbMaxSubKeyLen != nullptr) *lpcbMaxSubKeyLen = longestChild;
  if (lpcbMaxClassLen != nullptr) *lpcbMaxClassLen = 0;
  if (lpcValues != nullptr) *lpcValues = static_cast<DWORD>(values.size());
  if (lpcbMaxValueNameLen != nullptr) *lpcbMaxValueNameLen = longestName;
  if (lpcbMaxValueLen != nullptr) *lpcbMaxValueLen = largestData;
  // A fixed size: no security descriptor is kept for a key.
  if (lpcbSecurityDescriptor != nullptr) *lpcbSecurityDescriptor = 20;
  if (lpftLastWriteTime != nullptr) *lpftLastWriteTime = {};
  return ERROR_SUCCESS;
}

// Without KEY_SET_VALUE the write fails as on Windows, and that alone: the engine writes
// through a key it could open only for reading, and reports the refusal.
LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType,
                       const BYTE* lpData, DWORD cbData) {
  constexpr std::string_view call = "RegSetValueExW";
  if (Reserved != 0) Violation(call, "Reserved is not 0");
  // Comes before Resolve, so badly formed data is recorded even when the call then fails for
  // another reason.
  CheckValueData(dwType, lpData, cbData);
  const Resolved resolved = Resolve(hKey, call);
  if (resolved.key == nullptr) return resolved.status;
  // Before the right is tested, so the refused write is on record too.
  NoteRequestToWrite(call, *resolved.key);
  if (!Grants(resolved, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  const std::u16string name = TextOf(lpValueName);
  if (name.size() > kMaxValueNameUnits) return ERROR_INVALID_PARAMETER;
  Value value{dwType, lpData != nullptr ? std::vector<std::uint8_t>(lpData, lpData + cbData)
                                        : std::vector<std::uint8_t>{}};
  // Writes to the handle's own key, which in the merged view is the user's where there is one. An
  // existing value is replaced in place and keeps the spelling of its name.
  if (StoredValue* stored = resolved.key->FindValue(name)) {
    stored->value = std::move(value);
  } else {
    resolved.key->values.push_back({name, std::move(value)});
  }
  // Counted on success only, and also when the new data equals the old.
  detail::NoteRegistryChange(call);
  return ERROR_SUCCESS;
}

LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  constexpr std::string_view call = "RegDeleteValueW";
  const Resolved resolved = Resolve(hKey, call);
  if (resolved.key == nullptr) return resolved.status;
  NoteRequestToWrite(call, *resolved.key);
  if (!Grants(resolved, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  // In the merged view this may be the machine's key although the handle writes to the user's.
  // Once a value is erased from the user's key, the machine's value of that name shows through.
  const std::shared_ptr<Key> holder = HolderOfValue(resolved, TextOf(lpValueName));
  if (holder == nullptr) return ERROR_FILE_NOT_FOUND;
  const std::u16string folded = Folded(TextOf(lpValueName));
  auto& values = holder->values;
  const auto stored = std::find_if(values.begin(), values.end(),
                                   [&](const StoredValue& v) { return Folded(v.name) == folded; });
  // Needed for an ordinary key, where the holder is the key itself and says nothing about the
  // value.
  if (stored == values.end()) return ERROR_FILE_NOT_FOUND;
  values.erase(stored);
  detail::NoteRegistryChange(call);
  return ERROR_SUCCESS;
}

namespace {

// The data half of RegQueryValueExW and RegEnumValueW.
LSTATUS HandOutData(std::string_view call, const Value& value, LPDWORD lpType, LPBYTE lpData,
                    LPDWORD lpcbData) {
  if (lpData != nullptr && lpcbData == nullptr) Violation(call, "lpData without lpcbData");
  if (lpType != nullptr) *lpType = value.type;
  // Without a size pointer the call only reports the type, or just that the value exists.
  if (lpcbData == nullptr) return ERROR_SUCCESS;
  const auto size = static_cast<DWORD>(value.data.size());
  // A buffer of 4 for 6 bytes of data gets nothing copied, the size 6 and ERROR_MORE_DATA. A null
  // buffer gets the size with ERROR_SUCCESS, which lets a caller ask first and read afterwards;
  // the type is set in both cases.
  if (lpData != nullptr && *lpcbData < size) {
    *lpcbData = size;
    return ERROR_MORE_DATA;
  }
  if (lpData != nullptr) std::copy(value.data.begin(), value.data.end(), lpData);
  *lpcbData = size;
  return ERROR_SUCCESS;
}

}  // namespace

LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                         LPBYTE lpData, LPDWORD lpcbData) {
  constexpr std::string_view call = "RegQueryValueExW";
  if (lpReserved != nullptr) Violation(call, "lpReserved is not null");
  const Resolved resolved = Resolve(hKey, call);
  if (resolved.key == nullptr) return resolved.status;
  if (!Grants(resolved, KEY_QUERY_VALUE)) {
    Violation(call, "the handle was opened without KEY_QUERY_VALUE");
    return ERROR_ACCESS_DENIED;
  }
  const std::u16string name = TextOf(lpValueName);
  const std::shared_ptr<Key> holder = HolderOfValue(resolved, name);
  // Looked up again in the holder, since HolderOfValue does not promise that an ordinary key has
  // the value.
  const StoredValue* stored = holder != nullptr ? holder->FindValue(name) : nullptr;
  if (stored == nullptr) return ERROR_FILE_NOT_FOUND;
  return HandOutData(call, stored->value, lpType, lpData, lpcbData);
}

LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                      LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  constexpr std::string_view call = "RegEnumValueW";
  if (lpReserved != nullptr) Violation(call, "lpReserved is not null");
  CheckOutPointer(call, lpValueName, "lpValueName");
  CheckOutPointer(call, lpcchValueName, "lpcchValueName");
  if (lpValueName == nullptr || lpcchValueName == nullptr) return ERROR_INVALID_PARAMETER;
  const Resolved resolved = Resolve(hKey, call);
  if (resolved.key == nullptr) return resolved.status;
  if (!Grants(resolved, KEY_QUERY_VALUE)) {
    Violation(call, "the handle was opened without KEY_QUERY_VALUE");
    return ERROR_ACCESS_DENIED;
  }
  const std::vector<StoredValue> values = ValuesOf(resolved);
  if (dwIndex >= values.size()) return ERROR_NO_MORE_ITEMS;
  // From the end, as with sub-keys, so that no caller comes to depend on the order of creation.
  const StoredValue& stored = values[values.size() - 1 - dwIndex];
  // Too short a name buffer ends the call before type and data are handed out.
  if (stored.name.size() + 1 > *lpcchValueName) return ERROR_MORE_DATA;
  std::copy(stored.name.begin(), stored.name.end(), lpValueName);
  lpValueName[stored.name.size()] = 0;
  *lpcchValueName = static_cast<DWORD>(stored.name.size());
  // May still return ERROR_MORE_DATA after the name was written and its length set. A caller that
  // tries again with a larger data buffer has to restore the size of its name buffer first.
  return HandOutData(call, stored.value, lpType, lpData, lpcbData);
}

// GetModuleHandleW takes no reference, so nothing is freed afterwards.
HMODULE GetModuleHandleW(LPCWSTR lpModuleName) {
  const std::u16string name = Folded(TextOf(lpModuleName));
  // Compared with the folded name, so the literals must be in the folded form, which is upper
  // case. The name is accepted with and without its extension.
  if (name == u"ADVAPI32.DLL" || name == u"ADVAPI32") return kAdvapi32;
  if (name == u"KERNEL32.DLL" || name == u"KERNEL32") return kKernel32;
  detail::SetError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  // Recorded only; a foreign handle matches nothing below and ends as ERROR_PROC_NOT_FOUND.
  if (hModule != kAdvapi32 && hModule != kKernel32) {
    Violation("GetProcAddress", "a module handle that GetModuleHandleW did not give");
  }
  // The one entry point on offer. The name is compared exactly, since export names are
  // case-sensitive, and any other name takes the path of a function the system lacks.
  if (hModule == kAdvapi32 && lpProcName != nullptr &&
      std::string_view(lpProcName) == "RegDeleteKeyExW") {
    // Through void (*)(), the type that stands for any function, as the system's FARPROC does.
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&DeleteKeyExEntry));
  }
  detail::SetError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}
