// Script file bytes through the whole path of a registration item: the code
// page conversion, expansion with the item variables, tokens and the runner
// with its rollback, against the in-memory store. After each input no key
// handle may be left open; leaks and memory errors are the sanitizers' part.
// Whatever the script wrote must also fit the store file: written out and read
// back it gives the same bytes again. Remove mode only ever takes away: run on
// an empty store it leaves it empty, and run after a successful registration
// it leaves a part of what was there.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/hresult.h"
#include "engine/reg_object.h"
#include "engine/script_parser.h"
#include "platform/posix/registry_store.h"
#include "platform/posix/registry_store_file.h"
#include "platform/registry_testing.h"
#include "platform/text.h"

namespace {

void RequireNoOpenHandle(const char* after) {
  const std::size_t open = platform::registry_testing::OpenHandleCount();
  if (open != 0) {
    std::fprintf(stderr, "%zu key handle(s) left open after %s\n", open, after);
    std::abort();
  }
}

using platform::registry_store::ReadStoreText;
using platform::registry_store::RegistryKey;
using platform::registry_store::RegistryTree;
using platform::registry_store::Store;
using platform::registry_store::WriteStoreText;

void Fail(const char* what, const std::string& store) {
  std::fprintf(stderr, "%s; the store:\n%s\n", what, store.c_str());
  std::abort();
}

// The store as a tree of its own, after checking that it survives the file.
RegistryTree CopyOfStoreThroughItsFile() {
  const std::string text = WriteStoreText(Store::Instance().tree);
  RegistryTree copy;
  if (!ReadStoreText(text, copy) || WriteStoreText(copy) != text) {
    Fail("the tree the script wrote does not survive the store file", text);
  }
  return copy;
}

// Every key of `part` is in `whole`, and every value of it with the same data.
bool IsPartOf(const RegistryKey& part, const RegistryKey& whole) {
  for (const auto& value : part.Values()) {
    const auto* original = whole.FindValue(value.name.c_str());
    if (original == nullptr || original->type != value.type || original->data != value.data) {
      return false;
    }
  }
  for (const auto& [name, child] : part.SubKeys()) {
    const auto found = whole.SubKeys().find(name);
    if (found == whole.SubKeys().end() || !IsPartOf(child, found->second)) return false;
  }
  return true;
}

bool IsPartOf(const RegistryTree& part, const RegistryTree& whole) {
  for (std::size_t root = 0; root < platform::registry_store::kRootCount; ++root) {
    if (!IsPartOf(part.Root(root), whole.Root(root))) return false;
  }
  return true;
}

HRESULT RunItem(const char16_t* text, bool registerMode) {
  CRegObject registrar;
  registrar.DefineReplacement(u"FILE_EXTENSION", u"zur");
  registrar.DefineReplacement(u"DOCUMENT_CLASS", u"UX.Document");
  CScriptParser parser(&registrar);
  return parser.RunScript(text, registerMode);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::registry_testing::UseInMemoryStore();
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

  const std::string empty = WriteStoreText(RegistryTree());
  RunItem(text.data(), false);
  RequireNoOpenHandle("remove mode on an empty store");
  if (WriteStoreText(Store::Instance().tree) != empty) {
    Fail("remove mode wrote to an empty store", WriteStoreText(Store::Instance().tree));
  }

  const HRESULT registered = RunItem(text.data(), true);
  RequireNoOpenHandle("register mode");
  const RegistryTree afterRegistering = CopyOfStoreThroughItsFile();
  if (SUCCEEDED(registered)) {
    RunItem(text.data(), false);
    RequireNoOpenHandle("remove mode");
    if (!IsPartOf(Store::Instance().tree, afterRegistering)) {
      Fail("remove mode added to the store", WriteStoreText(Store::Instance().tree));
    }
  }
  platform::registry_testing::ResetStore();
  return 0;
}
