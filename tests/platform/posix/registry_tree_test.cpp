// Sub-key lookup among many siblings, where the tree finds names through its
// hash index instead of the sorted map alone.
#include "platform/posix/registry_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text.h"

namespace {

using platform::BYTE;
using platform::REG_BINARY;
using platform::REG_DWORD;
using platform::stand_in::KeyNode;
using platform::stand_in::KeyTree;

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
    KeyTree tree;
    KeyNode& parent = tree.Root(0);
    for (int i = 0; i < count; ++i) tree.AddSubKey(parent, Name((i * 37) % count, false));

    for (int i = 0; i < count; ++i) {
      const KeyNode* found = parent.FindSubKey(Name(i, true).c_str());
      ASSERT_NE(found, nullptr) << i;
      EXPECT_EQ(found->Name(), Name(i, false));
    }
    EXPECT_EQ(parent.FindSubKey(Name(count, true).c_str()), nullptr);
    EXPECT_EQ(parent.FindSubKey(u"key-1"), nullptr);

    for (int i = 0; i < count; i += 2) tree.DeleteKey(*parent.FindSubKey(Name(i, false).c_str()));
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(parent.FindSubKey(Name(i, true).c_str()) != nullptr, i % 2 == 1) << i;
    }
    for (int i = 0; i < count; i += 2) tree.AddSubKey(parent, Name(i, true));
    for (int i = 0; i < count; ++i) EXPECT_NE(parent.FindSubKey(Name(i, false).c_str()), nullptr);

    // Enumeration stays in name order.
    ASSERT_EQ(parent.SubKeys().size(), static_cast<std::size_t>(count));
    std::vector<std::u16string> names;
    for (std::size_t i = 0; const KeyNode* key = parent.SubKeyAt(i); ++i) {
      names.emplace_back(key->Name());
    }
    for (std::size_t i = 1; i < names.size(); ++i) {
      EXPECT_LT(platform::lstrcmpiW(names[i - 1].c_str(), names[i].c_str()), 0);
    }

    tree.Clear();
    EXPECT_TRUE(parent.SubKeys().empty());
    EXPECT_EQ(parent.FindSubKey(Name(1, false).c_str()), nullptr);
  }
}

// Each changing operation of the tree marks it changed by itself; setting a
// value to what it holds, or deleting a value that is not there, does not.
// Short names are kept inside the key record and longer ones in a block of
// their own: every length across that border, up to the longest key name,
// keeps its name, case and terminating NUL, and is found in the other case.
// A root has an empty name.
TEST(RegistryTreeTest, KeyNamesOfEveryLengthAreKeptWhole) {
  KeyTree tree;
  KeyNode& parent = tree.Root(0);
  std::vector<std::u16string> names;
  for (std::size_t length = 1; length <= platform::stand_in::kMaxKeyNameUnits; ++length) {
    std::u16string name(length, u'\u00E4');
    name[0] = static_cast<char16_t>(u'a' + length % 26);
    names.push_back(name);
    tree.AddSubKey(parent, name);
  }
  for (const std::u16string& name : names) {
    SCOPED_TRACE(name.size());
    std::u16string upper(name.size(), u'\u00C4');
    upper[0] = static_cast<char16_t>(name[0] - u'a' + u'A');
    const KeyNode* found = parent.FindSubKey(upper.c_str());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Name(), name);
    EXPECT_EQ(found->Name().data()[name.size()], 0);
  }
  for (const KeyNode& child : parent.SubKeys()) EXPECT_EQ(parent.FindSubKey(child.Name().data()), &child);
  EXPECT_TRUE(parent.Name().empty());
  EXPECT_EQ(parent.Name().data()[0], 0);  // a root's empty name is NUL-terminated too
}

TEST(KeyTreeTest, EveryChangeMarksTheTreeAndNothingElseDoes) {
  static constexpr BYTE one[4] = {1, 0, 0, 0};
  static constexpr BYTE two[4] = {2, 0, 0, 0};
  const struct {
    const char* what;
    void (*change)(KeyTree&);
    bool changes;
  } cases[] = {
      {"add a key", [](KeyTree& tree) { tree.AddSubKey(tree.Root(0), u"new"); }, true},
      {"set a new value",
       [](KeyTree& tree) {
         tree.SetValue(*tree.Root(1).FindSubKey(u"k"), u"w", REG_DWORD, two, 4);
       },
       true},
      {"set other data",
       [](KeyTree& tree) {
         tree.SetValue(*tree.Root(1).FindSubKey(u"k"), u"v", REG_DWORD, two, 4);
       },
       true},
      {"set another type",
       [](KeyTree& tree) {
         tree.SetValue(*tree.Root(1).FindSubKey(u"k"), u"v", REG_BINARY, one, 4);
       },
       true},
      {"set the same value",
       [](KeyTree& tree) {
         tree.SetValue(*tree.Root(1).FindSubKey(u"k"), u"V", REG_DWORD, one, 4);
       },
       false},
      {"delete a value",
       [](KeyTree& tree) { tree.DeleteValue(*tree.Root(1).FindSubKey(u"k"), u"v"); }, true},
      {"delete a missing value",
       [](KeyTree& tree) { tree.DeleteValue(*tree.Root(1).FindSubKey(u"k"), u"none"); }, false},
      {"delete a key", [](KeyTree& tree) { tree.DeleteKey(*tree.Root(1).FindSubKey(u"k")); }, true},
      {"clear", [](KeyTree& tree) { tree.Clear(); }, true},
      {"replace", [](KeyTree& tree) { tree.Replace(KeyTree()); }, true},
  };
  for (const auto& c : cases) {
    KeyTree tree;
    tree.SetValue(tree.AddSubKey(tree.Root(1), u"k"), u"v", REG_DWORD, one, 4);
    EXPECT_TRUE(tree.HasUnsavedChanges());
    tree.MarkSaved();
    c.change(tree);
    EXPECT_EQ(tree.HasUnsavedChanges(), c.changes) << c.what;
  }
  KeyTree empty;
  empty.Clear();
  EXPECT_FALSE(empty.HasUnsavedChanges()) << "clearing an empty tree";
}

}  // namespace
