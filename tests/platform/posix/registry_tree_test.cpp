// Sub-key lookup among many siblings, where the tree finds names through its
// hash index instead of the sorted map alone.
#include "platform/posix/registry_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text.h"

namespace {

using platform::registry_store::RegistryKey;
using platform::registry_store::RegistryTree;

std::u16string Name(int number, bool upper) {
  std::u16string name = upper ? u"KEY-" : u"key-";
  for (const char c : std::to_string(number)) name += static_cast<char16_t>(c);
  return name + (upper ? u"-\u00C4" : u"-\u00E4");  // folds beyond ASCII too
}

// Adds, finds in the other letter case, deletes and adds again, across the
// sizes where the index is built and grown.
TEST(RegistryTreeTest, FindsEverySiblingInAnyCaseWhileKeysComeAndGo) {
  for (const int count : {5, 16, 17, 100, 1000}) {
    SCOPED_TRACE(count);
    RegistryTree tree;
    RegistryKey& parent = tree.Root(0);
    for (int i = 0; i < count; ++i) parent.AddSubKey(Name((i * 37) % count, false));

    for (int i = 0; i < count; ++i) {
      const RegistryKey* found = parent.FindSubKey(Name(i, true).c_str());
      ASSERT_NE(found, nullptr) << i;
      EXPECT_EQ(found->Name(), Name(i, false));
    }
    EXPECT_EQ(parent.FindSubKey(Name(count, true).c_str()), nullptr);
    EXPECT_EQ(parent.FindSubKey(u"key-1"), nullptr);

    for (int i = 0; i < count; i += 2) tree.DeleteKey(*parent.FindSubKey(Name(i, false).c_str()));
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(parent.FindSubKey(Name(i, true).c_str()) != nullptr, i % 2 == 1) << i;
    }
    for (int i = 0; i < count; i += 2) parent.AddSubKey(Name(i, true));
    for (int i = 0; i < count; ++i) EXPECT_NE(parent.FindSubKey(Name(i, false).c_str()), nullptr);

    // Enumeration stays in name order.
    ASSERT_EQ(parent.SubKeys().size(), static_cast<std::size_t>(count));
    std::vector<std::u16string> names;
    for (std::size_t i = 0; const RegistryKey* key = parent.SubKeyAt(i); ++i) {
      names.push_back(key->Name());
    }
    for (std::size_t i = 1; i < names.size(); ++i) {
      EXPECT_LT(platform::lstrcmpiW(names[i - 1].c_str(), names[i].c_str()), 0);
    }

    tree.Clear();
    EXPECT_TRUE(parent.SubKeys().empty());
    EXPECT_EQ(parent.FindSubKey(Name(1, false).c_str()), nullptr);
  }
}

}  // namespace
