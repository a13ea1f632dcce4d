// Script file bytes through the whole path of a registration item: the code
// page conversion, expansion with the item variables, tokens and the runner
// with its rollback, against the in-memory store. The store holds a few keys
// before each input, two of them refusing access. After each run:
// - no key handle is left open (leaks and memory errors: the sanitizers);
// - the keys that refuse access keep what they hold;
// - what the run wrote survives the store file: written out and read back, it
//   gives the same bytes again;
// - remove mode only ever takes away: run on the prepared store, and run after
//   a successful registration, it leaves a part of what was there.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "common/hresult.h"
#include "engine/reg_object.h"
#include "engine/script_parser.h"
#include "platform/posix/registry_stand_in.h"
#include "platform/posix/registry_store_file.h"
#include "platform/registry.h"
#include "support/registry_testing.h"
#include "platform/text.h"

namespace {

using platform::registry_testing::Refusal;
using platform::stand_in::KeyNode;
using platform::stand_in::KeyTree;
using platform::stand_in::ReadStoreText;
using platform::stand_in::StandInRegistry;
using platform::stand_in::WriteStoreText;

constexpr std::size_t kClassesRoot = 0;
constexpr std::size_t kCurrentUser = 1;
constexpr const char16_t* kReadOnlyKey = u"zurreg_read_only";
constexpr const char16_t* kLockedKey = u"zurreg_locked";

void Fail(const char* what, const std::string& store) {
  std::fprintf(stderr, "%s; the store:\n%s\n", what, store.c_str());
  std::abort();
}

std::string StoreText() { return WriteStoreText(StandInRegistry::Instance().Tree()); }

void RequireNoOpenHandle(const char* after) {
  const std::size_t open = platform::registry_testing::OpenHandleCount();
  if (open != 0) {
    std::fprintf(stderr, "%zu key handle(s) left open after %s\n", open, after);
    std::abort();
  }
}

void SetString(KeyTree& tree, KeyNode& key, std::u16string_view name, const std::u16string& text) {
  tree.SetValue(key, name, platform::REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                (text.size() + 1) * sizeof(char16_t));
}

// What the store holds before each input: keys the shipped scripts and the
// seeds name, a key that refuses writing and one that refuses all access.
void PrepareStore() {
  platform::registry_testing::ResetStore();
  StandInRegistry& registry = StandInRegistry::Instance();
  std::lock_guard lock(registry.callLock);
  KeyTree& tree = registry.Tree();
  KeyNode& user = tree.Root(kCurrentUser);
  SetString(tree, tree.AddSubKey(user, u"Software"), u"Keep", u"there before");
  KeyNode& readOnly = tree.AddSubKey(user, kReadOnlyKey);
  SetString(tree, readOnly, u"Kept", u"read only");
  tree.AddSubKey(readOnly, u"child");
  SetString(tree, tree.AddSubKey(tree.AddSubKey(user, kLockedKey), u"inner"), u"", u"locked away");
  KeyNode& classes = tree.AddSubKey(tree.Root(kClassesRoot), u"CLSID");
  KeyNode& server = tree.AddSubKey(
      tree.AddSubKey(classes, u"{6D3E2049-8323-4109-9F92-869E27357C61}"), u"InprocServer32");
  SetString(tree, server, u"", u"C:\\Program Files\\Other\\other.dll");
}

// The store as a tree of its own, after checking that it survives the file.
KeyTree CopyOfStoreThroughItsFile() {
  const std::string text = StoreText();
  KeyTree copy;
  if (!ReadStoreText(text, copy) || WriteStoreText(copy) != text) {
    Fail("the tree does not survive the store file", text);
  }
  return copy;
}

// Every key of `part` is in `whole`, and every value of it with the same data.
bool IsPartOf(const KeyNode& part, const KeyNode& whole) {
  for (const auto& value : part.Values()) {
    const auto original = whole.FindValue(std::u16string(value.Name()).c_str());
    if (!original || original->Type() != value.Type() ||
        !std::ranges::equal(original->Data(), value.Data())) {
      return false;
    }
  }
  for (const KeyNode& child : part.SubKeys()) {
    const KeyNode* found = whole.FindSubKey(child.Name().data());
    if (found == nullptr || !IsPartOf(child, *found)) return false;
  }
  return true;
}

bool IsPartOf(const KeyTree& part, const KeyTree& whole) {
  for (std::size_t root = 0; root < platform::stand_in::kRootCount; ++root) {
    if (!IsPartOf(part.Root(root), whole.Root(root))) return false;
  }
  return true;
}

const KeyNode* UserKey(const KeyTree& tree, const char16_t* name) {
  return tree.Root(kCurrentUser).FindSubKey(name);
}

bool SameValues(const KeyNode& left, const KeyNode& right) {
  if (left.Values().size() != right.Values().size()) return false;
  for (std::size_t i = 0; i < left.Values().size(); ++i) {
    const auto& a = left.Values()[i];
    const auto& b = right.Values()[i];
    if (a != b) return false;
  }
  return true;
}

// The read-only key keeps its own values (its sub-keys grant access of their
// own); the locked key cannot even be read, so its whole tree stays.
bool RefusingKeysAsPrepared(const KeyTree& prepared, const KeyTree& now) {
  const KeyNode* readOnly = UserKey(now, kReadOnlyKey);
  const KeyNode* locked = UserKey(now, kLockedKey);
  const KeyNode* lockedBefore = UserKey(prepared, kLockedKey);
  return readOnly != nullptr && SameValues(*readOnly, *UserKey(prepared, kReadOnlyKey)) &&
         locked != nullptr && IsPartOf(*locked, *lockedBefore) && IsPartOf(*lockedBefore, *locked);
}

void RequireRefusingKeysUntouched(const KeyTree& prepared, const char* after) {
  if (!RefusingKeysAsPrepared(prepared, CopyOfStoreThroughItsFile())) {
    std::fprintf(stderr, "after %s:\n", after);
    Fail("a key that refuses access was changed", StoreText());
  }
}

HRESULT RunItem(const char16_t* text, ScriptMode mode) {
  CRegObject registrar;
  registrar.DefineReplacement(u"FILE_EXTENSION", u"zur");
  registrar.DefineReplacement(u"DOCUMENT_CLASS", u"UX.Document");
  CScriptParser parser(&registrar);
  return parser.RunScript(text, mode);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  namespace testing = platform::registry_testing;
  testing::UseInMemoryStore();
  testing::SetKeyRefusal(platform::HKEY_CURRENT_USER, kReadOnlyKey, Refusal::kWrite);
  testing::SetKeyRefusal(platform::HKEY_CURRENT_USER, kLockedKey, Refusal::kReadAndWrite);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // As the script file runner does: the bytes and a zero, converted with their
  // count + 1 into as many units.
  if (size >= 0x7FFFFFFF) return 0;
  std::vector<char> bytes(data, data + size);
  bytes.push_back(0);
  std::vector<char16_t> text(size + 1);
  const int count = static_cast<int>(size + 1);
  if (platform::MultiByteToWideChar(platform::CP_THREAD_ACP, 0, bytes.data(), count, text.data(),
                                    count) == 0) {
    return 0;
  }
  text.back() = 0;

  PrepareStore();
  const KeyTree prepared = CopyOfStoreThroughItsFile();
  RunItem(text.data(), ScriptMode::kRemove);
  RequireNoOpenHandle("remove mode on the prepared store");
  RequireRefusingKeysUntouched(prepared, "remove mode on the prepared store");
  if (!IsPartOf(StandInRegistry::Instance().Tree(), prepared)) {
    Fail("remove mode added to the prepared store", StoreText());
  }

  PrepareStore();
  const HRESULT registered = RunItem(text.data(), ScriptMode::kRegister);
  RequireNoOpenHandle("register mode");
  RequireRefusingKeysUntouched(prepared, "register mode");
  const KeyTree afterRegistering = CopyOfStoreThroughItsFile();
  if (SUCCEEDED(registered)) {
    RunItem(text.data(), ScriptMode::kRemove);
    RequireNoOpenHandle("remove mode");
    RequireRefusingKeysUntouched(prepared, "remove mode");
    if (!IsPartOf(StandInRegistry::Instance().Tree(), afterRegistering)) {
      Fail("remove mode added to the store", StoreText());
    }
  }
  return 0;
}
