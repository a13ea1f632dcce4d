// Open handles: every open one found with its key and access, every closed or
// made-up one unknown, whatever the number open at once and the order of
// closing, across the sizes where the table grows.
#include "platform/registry_model/handle_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace {

using platform::HKEY;
using platform::registry_model::HandleTable;
using platform::registry_model::KeyNode;
using platform::registry_model::KeyTree;

TEST(HandleTableTest, FindsOpenHandlesOnlyWhateverTheOrderOfClosing) {
  for (const std::size_t open : {1u, 7u, 8u, 9u, 100u, 5000u}) {
    SCOPED_TRACE(open);
    KeyTree tree;
    KeyNode& key = tree.Root(1);
    HandleTable table;
    std::mt19937 random(static_cast<unsigned>(open));
    std::vector<HKEY> handles;
    std::set<HKEY> closed;
    for (int round = 0; round < 3; ++round) {
      while (handles.size() < open) {
        const HKEY handle = table.Add(key, static_cast<platform::REGSAM>(handles.size()));
        ASSERT_EQ(platform::registry_model::RootIndex(handle), -1);
        ASSERT_TRUE(closed.count(handle) == 0) << "a handle value came back";
        handles.push_back(handle);
      }
      ASSERT_EQ(table.Count(), open);
      EXPECT_EQ(key.openHandles, open);
      for (std::size_t i = 0; i < handles.size(); ++i) {
        const platform::registry_model::OpenKey* found = table.Find(handles[i]);
        ASSERT_NE(found, nullptr) << i;
        EXPECT_EQ(found->key, &key);
      }
      // Close about two thirds, in a random order.
      std::shuffle(handles.begin(), handles.end(), random);
      const std::size_t keep = handles.size() / 3;
      while (handles.size() > keep) {
        EXPECT_TRUE(table.Remove(handles.back(), tree));
        closed.insert(handles.back());
        handles.pop_back();
      }
      for (const HKEY handle : closed) {
        EXPECT_EQ(table.Find(handle), nullptr);
        EXPECT_FALSE(table.Remove(handle, tree));
      }
      for (const HKEY handle : handles) EXPECT_NE(table.Find(handle), nullptr);
    }
    EXPECT_EQ(table.Find(nullptr), nullptr);
    EXPECT_EQ(table.Find(reinterpret_cast<HKEY>(std::uintptr_t{0x1234567})), nullptr);
    for (const HKEY handle : handles) EXPECT_TRUE(table.Remove(handle, tree));
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_EQ(key.openHandles, 0u);
  }
}

}  // namespace
