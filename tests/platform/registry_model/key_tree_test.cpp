// Sub-keys among many siblings: found by name and given in name
// order, and deleted keys kept while handles are open.
#include "platform/registry_model/key_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/text.h"

namespace {

using platform::BYTE;
using platform::REG_BINARY;
using platform::REG_DWORD;
using platform::registry_model::KeyNode;
using platform::registry_model::KeyTree;

std::u16string Name(int number, bool upper) {
  std::u16string name = upper ? u"KEY-" : u"key-";
  for (const char c : std::to_string(number)) name += static_cast<char16_t>(c);
  return name + (upper ? u"-\u00C4" : u"-\u00E4");  // folds beyond ASCII too
}

// Adds, finds in the other letter case, deletes and adds again, across the
// sizes where the index is built and grown.
TEST(KeyTreeTest, FindsEverySiblingInAnyCaseWhileKeysComeAndGo) {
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

// Keys added in name order, as a script or a store file adds them: each is
// found at once in the other case, before and after the index has taken it
// in; a name after the last is missing, and stays missing after the last key
// goes, while the key before it becomes the last again.
TEST(KeyTreeTest, KeysAddedInOrderAreFoundAtOnceAndTheLastCanGo) {
  KeyTree tree;
  KeyNode& parent = tree.Root(0);
  const int count = 300;
  for (int i = 0; i < count; ++i) {
    const std::u16string name = Name(100000 + i, false);
    ASSERT_EQ(parent.FindSubKey(name.c_str()), nullptr) << i;
    ASSERT_EQ(parent.FindSubKey(name.c_str()), nullptr) << i;
    tree.AddSubKey(parent, name);
    const KeyNode* found = parent.FindSubKey(Name(100000 + i, true).c_str());
    ASSERT_NE(found, nullptr) << i;
    EXPECT_EQ(found->Name(), name);
    if (i > 0) {
      EXPECT_NE(parent.FindSubKey(Name(100000 + i / 2, true).c_str()), nullptr) << i;
    }
    EXPECT_EQ(parent.FindSubKey(Name(100000 + i + 1, true).c_str()), nullptr) << i;
  }
  for (int i = count - 1; i >= count - 40; --i) {
    const std::u16string name = Name(100000 + i, true);
    tree.DeleteKey(*parent.FindSubKey(name.c_str()));
    EXPECT_EQ(parent.FindSubKey(name.c_str()), nullptr) << i;
    ASSERT_NE(parent.LastSubKey(), nullptr);
    EXPECT_EQ(parent.LastSubKey()->Name(), Name(100000 + i - 1, false));
    EXPECT_NE(parent.FindSubKey(Name(100000 + i - 1, true).c_str()), nullptr) << i;
  }
  // One added before the last, then one after it again.
  tree.AddSubKey(parent, Name(100000 + 5, false) + u"x");
  tree.AddSubKey(parent, Name(100000 + count - 1, false));
  EXPECT_NE(parent.FindSubKey((Name(100000 + 5, true) + u"X").c_str()), nullptr);
  EXPECT_NE(parent.FindSubKey(Name(100000 + count - 1, true).c_str()), nullptr);
  EXPECT_EQ(parent.FindSubKey(Name(100000 + count - 2, true).c_str()), nullptr);
  EXPECT_EQ(parent.SubKeys().size(), static_cast<std::size_t>(count - 40 + 2));
  std::vector<std::u16string> names;
  for (const KeyNode& key : parent.SubKeys()) names.emplace_back(key.Name());
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](const auto& a, const auto& b) {
    return platform::lstrcmpiW(a.c_str(), b.c_str()) < 0;
  }));
}

// Each changing operation of the tree marks it changed by itself; setting a
// value to what it holds, or deleting a value that is not there, does not.
// Short names are kept inside the key record and longer ones in a block of
// their own: every length across that border, up to the longest key name,
// keeps its name, case and terminating NUL, and is found in the other case.
// A root has an empty name.
TEST(KeyTreeTest, KeyNamesOfEveryLengthAreKeptWhole) {
  KeyTree tree;
  KeyNode& parent = tree.Root(0);
  std::vector<std::u16string> names;
  for (std::size_t length = 1; length <= platform::registry_model::kMaxKeyNameUnits; ++length) {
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
  for (const KeyNode& child : parent.SubKeys())
    EXPECT_EQ(parent.FindSubKey(child.Name().data()), &child);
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

// The names in the order the tree gives them, once by iteration and once by
// index, which must agree.
std::vector<std::u16string> NamesInOrder(const KeyNode& parent) {
  std::vector<std::u16string> names;
  for (const KeyNode& child : parent.SubKeys()) names.emplace_back(child.Name());
  std::vector<std::u16string> byIndex;
  for (std::size_t i = 0; const KeyNode* key = parent.SubKeyAt(i); ++i) {
    byIndex.emplace_back(key->Name());
  }
  EXPECT_EQ(byIndex, names);
  // Backwards, and from each end in turn: the walk by index starts where it
  // is nearest, and must land on the same keys.
  for (std::size_t i = names.size(); i-- > 0;) EXPECT_EQ(parent.SubKeyAt(i)->Name(), names[i]) << i;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::size_t index = i % 2 == 0 ? i / 2 : names.size() - 1 - i / 2;
    EXPECT_EQ(parent.SubKeyAt(index)->Name(), names[index]) << index;
  }
  return names;
}

std::u16string Numbered(const char* prefix, int number) {
  std::u16string name;
  for (const char c : prefix + std::to_string(number)) name += static_cast<char16_t>(c);
  return name;
}

// Siblings added in order, in reverse and scattered come out in name order;
// deleting them one by one in a scattered order keeps the rest in order and
// findable, down to none, and the parent takes new ones after that.
TEST(KeyTreeTest, SiblingsStayInNameOrderThroughAnyOrderOfAddingAndDeleting) {
  constexpr int kCount = 3000;
  const struct {
    const char* order;
    int (*nth)(int);
  } orders[] = {
      {"in order", [](int i) { return i; }},
      {"reverse", [](int i) { return kCount - 1 - i; }},
      {"scattered", [](int i) { return (i * 1237) % kCount; }},
      {"in order, then scattered between them",
       [](int i) {
         constexpr int kHalf = kCount / 2;
         return i < kHalf ? 2 * i : 2 * ((i - kHalf) * 1237 % kHalf) + 1;
       }},
  };
  for (const auto& order : orders) {
    SCOPED_TRACE(order.order);
    KeyTree tree;
    KeyNode& parent = tree.Root(2);
    std::vector<std::u16string> expected;
    for (int i = 0; i < kCount; ++i) {
      tree.AddSubKey(parent, Numbered("n", order.nth(i)));
      expected.push_back(Numbered("n", i));
    }
    std::sort(expected.begin(), expected.end(), [](const auto& left, const auto& right) {
      return platform::lstrcmpiW(left.c_str(), right.c_str()) < 0;
    });
    EXPECT_EQ(NamesInOrder(parent), expected);
    EXPECT_EQ(parent.LastSubKey()->Name(), expected.back());

    for (int i = 0; i < kCount; ++i) {
      const std::u16string name = Numbered("N", (i * 7919) % kCount);
      KeyNode* key = parent.FindSubKey(name.c_str());
      ASSERT_NE(key, nullptr) << i;
      tree.DeleteKey(*key);
      ASSERT_EQ(parent.FindSubKey(name.c_str()), nullptr);
      std::erase_if(expected, [&](const std::u16string& kept) {
        return platform::lstrcmpiW(kept.c_str(), name.c_str()) == 0;
      });
      if (i % 500 == 0 || kCount - i < 20) {
        ASSERT_EQ(NamesInOrder(parent), expected) << i;
      }
    }
    EXPECT_TRUE(parent.SubKeys().empty());
    EXPECT_EQ(parent.LastSubKey(), nullptr);
    EXPECT_EQ(parent.SubKeyAt(0), nullptr);
    tree.AddSubKey(parent, u"again");
    EXPECT_EQ(NamesInOrder(parent), std::vector<std::u16string>{u"again"});
  }
}

// A lookup that misses remembers where the name would go, for the lookups and
// the insertion after it; a change between them, even of the sibling it
// remembered, must leave the name missing, then added in its place.
TEST(KeyTreeTest, AKeyMissedThenChangedAroundIsAddedInItsPlace) {
  const struct {
    const char* change;
    void (*apply)(KeyTree&, KeyNode&);
    std::vector<std::u16string> expected;
  } cases[] = {
      {"none", [](KeyTree&, KeyNode&) {}, {u"b", u"c", u"d", u"f"}},
      {"the sibling after it deleted",
       [](KeyTree& tree, KeyNode& parent) { tree.DeleteKey(*parent.FindSubKey(u"d")); },
       {u"b", u"c", u"f"}},
      {"the sibling before it deleted",
       [](KeyTree& tree, KeyNode& parent) { tree.DeleteKey(*parent.FindSubKey(u"B")); },
       {u"c", u"d", u"f"}},
      {"a key added in the same gap",
       [](KeyTree& tree, KeyNode& parent) { tree.AddSubKey(parent, u"cc"); },
       {u"b", u"c", u"cc", u"d", u"f"}},
      {"a key added elsewhere",
       [](KeyTree& tree, KeyNode& parent) { tree.AddSubKey(parent, u"a"); },
       {u"a", u"b", u"c", u"d", u"f"}},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.change);
    KeyTree tree;
    KeyNode& parent = tree.Root(3);
    for (const char16_t* name : {u"b", u"d", u"f"}) tree.AddSubKey(parent, name);
    ASSERT_EQ(parent.FindSubKey(u"C"), nullptr);
    each.apply(tree, parent);
    ASSERT_EQ(parent.FindSubKey(u"C"), nullptr);
    tree.AddSubKey(parent, u"c");
    EXPECT_EQ(NamesInOrder(parent), each.expected);
    for (const std::u16string& name : each.expected) {
      EXPECT_NE(parent.FindSubKey(name), nullptr) << each.change;
    }
  }
}

// Siblings deleted at the last index, or at each end in turn, as a caller
// empties a key by index: every key found at that index is the right one.
TEST(KeyTreeTest, SiblingsDeletedByIndexFromEitherEndLeaveTheRestInOrder) {
  for (const int count : {10, 300}) {
    for (const bool bothEnds : {false, true}) {
      SCOPED_TRACE(testing::Message() << count << (bothEnds ? " both ends" : " back"));
      KeyTree tree;
      KeyNode& parent = tree.Root(1);
      std::vector<std::u16string> expected;
      for (int i = 0; i < count; ++i) {
        tree.AddSubKey(parent, Numbered("k", (i * 37) % count));
        expected.push_back(Numbered("k", i));
      }
      std::sort(expected.begin(), expected.end(), [](const auto& left, const auto& right) {
        return platform::lstrcmpiW(left.c_str(), right.c_str()) < 0;
      });
      for (int step = 0; !expected.empty(); ++step) {
        const std::size_t index = bothEnds && step % 2 == 0 ? 0 : expected.size() - 1;
        const KeyNode* key = parent.SubKeyAt(index);
        ASSERT_NE(key, nullptr) << step;
        ASSERT_EQ(key->Name(), expected[index]) << step;
        tree.DeleteKey(*parent.FindSubKey(expected[index].c_str()));
        expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(index));
        if (step % 50 == 0) {
          ASSERT_EQ(NamesInOrder(parent), expected) << step;
        }
      }
      EXPECT_EQ(parent.SubKeyAt(0), nullptr);
    }
  }
}

// The last sub-key in name order, asked for before each key is added as a
// store file's reader asks, through keys added out of order and through
// deleting the last one, for a few keys and for many.
TEST(KeyTreeTest, TheLastSubKeyIsRightThroughKeysAddedOutOfOrder) {
  for (const int count : {12, 300}) {
    SCOPED_TRACE(count);
    KeyTree tree;
    KeyNode& parent = tree.Root(2);
    std::u16string greatest;
    const auto before = [](const std::u16string& left, const std::u16string& right) {
      return platform::lstrcmpiW(left.c_str(), right.c_str()) < 0;
    };
    for (int i = 0; i < count; ++i) {
      // In order for a while, then scattered, then in order again past all of them.
      const int number = i < count / 3 ? i : i < count - 5 ? (i * 37) % count : count + i;
      const std::u16string name = Numbered("k", 1000 + number);
      if (parent.FindSubKey(name) != nullptr) continue;
      tree.AddSubKey(parent, name);
      if (greatest.empty() || before(greatest, name)) greatest = name;
      ASSERT_EQ(parent.LastSubKey()->Name(), greatest) << i;
    }
    for (int i = 0; i < 3; ++i) {
      tree.DeleteKey(*parent.FindSubKey(greatest));
      const std::vector<std::u16string> names = NamesInOrder(parent);
      greatest = names.back();
      ASSERT_EQ(parent.LastSubKey()->Name(), greatest) << i;
    }
    tree.AddSubKey(parent, u"a");
    EXPECT_EQ(parent.LastSubKey()->Name(), greatest);
  }
}

// A key added before the one SubKeyAt last gave: index 0 is the new key, for
// a few keys and for many (where the walk remembers where it stood).
TEST(KeyTreeTest, AKeyAddedBeforeTheLastEnumeratedOneTakesItsIndex) {
  for (const int count : {1, 40}) {
    SCOPED_TRACE(count);
    KeyTree tree;
    KeyNode& parent = tree.Root(1);
    for (int i = 0; i < count; ++i) tree.AddSubKey(parent, Numbered("b", 100 + i));
    ASSERT_EQ(parent.SubKeyAt(0)->Name(), u"b100");
    tree.AddSubKey(parent, u"a");
    ASSERT_NE(parent.SubKeyAt(0), nullptr);
    EXPECT_EQ(parent.SubKeyAt(0)->Name(), u"a");
    EXPECT_EQ(parent.SubKeyAt(1)->Name(), u"b100");
    EXPECT_EQ(parent.SubKeyAt(static_cast<std::size_t>(count))->Name(), Numbered("b", 99 + count));
  }
}

// A deleted key with open handles keeps its name and values until its last
// handle closes, through deleting, clearing and replacing the tree, while the
// tree goes on making and deleting other keys in the records freed meanwhile.
TEST(KeyTreeTest, DeletedKeysLiveOnUntilTheirLastHandleCloses) {
  static constexpr BYTE data[4] = {7, 0, 0, 0};
  KeyTree tree;
  KeyNode& top = tree.AddSubKey(tree.Root(1), u"top");
  KeyNode& alone = tree.AddSubKey(top, u"alone");
  tree.SetValue(alone, u"v", REG_DWORD, data, 4);
  KeyNode* deep = &top;
  for (int level = 0; level < 40; ++level) deep = &tree.AddSubKey(*deep, Numbered("level", level));
  tree.SetValue(*deep, u"v", REG_DWORD, data, 4);
  alone.openHandles = 2;
  deep->openHandles = 1;

  tree.DeleteKey(alone);
  EXPECT_TRUE(alone.IsDeleted());
  EXPECT_EQ(alone.Name(), u"alone");
  EXPECT_EQ(alone.Values().size(), 1u) << "a deleted key's values stay readable";
  EXPECT_EQ(top.FindSubKey(u"alone"), nullptr);
  EXPECT_EQ(tree.DeletedKeysKeptOpen(), 1u);

  tree.Clear();
  EXPECT_TRUE(deep->IsDeleted());
  EXPECT_EQ(deep->Name(), u"level39");
  EXPECT_TRUE(deep->SubKeys().empty());
  EXPECT_EQ(tree.DeletedKeysKeptOpen(), 2u);

  // The freed records are taken again; the kept ones are not.
  for (int i = 0; i < 200; ++i) tree.AddSubKey(tree.Root(1), Numbered("new", i));
  tree.ReleaseHandle(alone);
  EXPECT_EQ(tree.DeletedKeysKeptOpen(), 2u);
  EXPECT_EQ(alone.Name(), u"alone");

  KeyTree fresh;
  fresh.AddSubKey(fresh.Root(1), u"loaded");
  KeyNode& freshKept = fresh.AddSubKey(fresh.Root(1), u"fresh kept");
  freshKept.openHandles = 1;
  fresh.DeleteKey(freshKept);
  tree.Replace(std::move(fresh));
  EXPECT_EQ(tree.DeletedKeysKeptOpen(), 3u) << "kept keys of both trees";
  EXPECT_EQ(NamesInOrder(tree.Root(1)), std::vector<std::u16string>{u"loaded"});
  EXPECT_EQ(deep->Name(), u"level39");
  for (int i = 0; i < 200; ++i) tree.AddSubKey(tree.Root(1), Numbered("more", i));

  for (KeyNode* key : {&alone, deep, &freshKept}) {
    EXPECT_TRUE(key->IsDeleted());
    tree.ReleaseHandle(*key);
  }
  EXPECT_EQ(tree.DeletedKeysKeptOpen(), 0u);
  EXPECT_EQ(tree.Root(1).SubKeys().size(), 201u);
}

}  // namespace
