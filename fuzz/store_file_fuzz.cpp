// Store file bytes through the store's loader. Whatever it accepts must come
// back unchanged: written out and read again, it gives the same tree, and
// writing that tree gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/posix/registry_store_file.h"
#include "platform/posix/registry_tree.h"

namespace {

using platform::stand_in::KeyNode;
using platform::stand_in::KeyTree;
using platform::stand_in::ReadStoreText;
using platform::stand_in::WriteStoreText;

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "round trip broken: %s\n", what);
    std::abort();
  }
}

// Same names in the same case, same values in the same order, all the way down.
bool SameKey(const KeyNode& left, const KeyNode& right) {
  if (left.Name() != right.Name() || left.Values().size() != right.Values().size() ||
      left.SubKeys().size() != right.SubKeys().size()) {
    return false;
  }
  for (std::size_t i = 0; i < left.Values().size(); ++i) {
    const auto& a = left.Values()[i];
    const auto& b = right.Values()[i];
    if (a != b) return false;
  }
  auto l = left.SubKeys().begin();
  auto r = right.SubKeys().begin();
  for (; l != left.SubKeys().end(); ++l, ++r) {
    if (!SameKey(*l, *r)) return false;
  }
  return true;
}

bool SameTree(const KeyTree& left, const KeyTree& right) {
  for (std::size_t root = 0; root < platform::stand_in::kRootCount; ++root) {
    if (!SameKey(left.Root(root), right.Root(root))) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  KeyTree loaded;
  if (!ReadStoreText(input, loaded)) return 0;

  const std::string written = WriteStoreText(loaded);
  KeyTree reloaded;
  Require(ReadStoreText(written, reloaded), "the written file does not load");
  Require(SameTree(loaded, reloaded), "the tree read back differs");
  Require(WriteStoreText(reloaded) == written, "the bytes written again differ");
  return 0;
}
