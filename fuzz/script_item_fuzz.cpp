// Script file bytes through the whole path of a registration item: the code
// page conversion, expansion with the item variables, tokens and the runner
// with its rollback, against the in-memory store. After each input no key
// handle may be left open; leaks and memory errors are the sanitizers' part.
// Whatever the script wrote must also fit the store file: written out and read
// back it gives the same bytes again. A script that registers is then run
// again in remove mode, which walks the keys it has just written.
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

void RequireStorableTree() {
  using namespace platform::registry_store;
  const std::string text = WriteStoreText(Store::Instance().tree);
  RegistryTree readBack;
  if (!ReadStoreText(text, readBack) || WriteStoreText(readBack) != text) {
    std::fprintf(stderr, "the tree the script wrote does not survive the store file:\n%s\n",
                 text.c_str());
    std::abort();
  }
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

  const HRESULT registered = RunItem(text.data(), true);
  RequireNoOpenHandle("register mode");
  RequireStorableTree();
  if (SUCCEEDED(registered)) {
    RunItem(text.data(), false);
    RequireNoOpenHandle("remove mode");
  }
  platform::registry_testing::ResetStore();
  return 0;
}
