// The platform's registry read into a key tree, as zurcheck's overlay and the
// state of a place before a change read it: a key, or a key with everything
// below it, and nothing of it written.
#include "platform/registry_model/read_through.h"

#include <gtest/gtest.h>

#include <optional>

#include <string>

#include "support/registry_dump.h"
#include "support/registry_keys.h"
#include "support/store_test.h"

namespace {

using namespace platform;
using registry_model::KeyNode;
using registry_model::KeyTree;
using registry_model::ReadPlatformKey;
using registry_model::ReadPlatformSubTree;
using registry_model::ReadPlatformValue;

class ReadThroughTest : public StoreTest {};

// Joins the default value's bytes into UTF-16 units, low byte first, and cuts the text at the
// first NUL. Bytes 74 00 6f 00 70 00 00 00 make four units and return "top". Without a NUL, find
// gives npos and substr keeps everything; an odd last byte is dropped by the division. A missing
// value gives "(none)", so it can't pass for an empty one.
std::u16string DefaultText(const KeyNode& key) {
  const std::optional<registry_model::StoredValue> value = key.FindValue(u"");
  if (!value) return u"(none)";
  std::u16string text(value->Data().size() / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char16_t>(value->Data()[2 * i] | value->Data()[2 * i + 1] << 8);
  }
  return text.substr(0, text.find(u'\0'));
}

TEST_F(ReadThroughTest, AKeyOrItsWholeSubTreeIsReadIntoATree) {
  SeedString(HKEY_CURRENT_USER, u"app", u"", u"top");
  SeedString(HKEY_CURRENT_USER, u"app\\Child", u"", u"child");
  SeedString(HKEY_CURRENT_USER, u"app\\Child\\Grand", u"v", u"deep");
  SeedKey(HKEY_CURRENT_USER, u"app\\empty");
  // Taken after the last seed, so the same dump at the end shows that none of the reads changed
  // the store.
  const std::string stored = RegistryDump();

  KeyTree one;
  // The caller makes the node first; the read fills it and doesn't create it.
  KeyNode& oneKey = one.AddSubKey(one.Root(1), u"app");
  ASSERT_EQ(ReadPlatformKey(HKEY_CURRENT_USER, u"app", one, oneKey), ERROR_SUCCESS);
  EXPECT_EQ(DefaultText(oneKey), u"top");
  // Child and empty; Grand lies one level deeper and must not be counted here.
  ASSERT_EQ(oneKey.SubKeys().size(), 2u);
  EXPECT_EQ(oneKey.FindSubKey(u"child")->Name(), u"Child") << "by name, in the registry's case";
  EXPECT_TRUE(oneKey.FindSubKey(u"child")->Values().empty()) << "a sub-key by name only";
  EXPECT_TRUE(oneKey.FindSubKey(u"child")->SubKeys().empty());

  KeyTree whole;
  // The root node itself is filled, so Child hangs directly below it with no app node between.
  ASSERT_EQ(ReadPlatformSubTree(HKEY_CURRENT_USER, u"app", whole, whole.Root(1)), ERROR_SUCCESS);
  const KeyNode* child = whole.Root(1).FindSubKey(u"Child");
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(DefaultText(*child), u"child");
  ASSERT_NE(child->FindSubKey(u"Grand"), nullptr);
  // Two levels below app, so the read has to go on past the direct sub-keys and bring their values
  // too.
  EXPECT_TRUE(child->FindSubKey(u"Grand")->FindValue(u"v").has_value());
  EXPECT_NE(whole.Root(1).FindSubKey(u"empty"), nullptr);

  KeyTree root;
  ASSERT_EQ(ReadPlatformSubTree(HKEY_CURRENT_USER, u"", root, root.Root(1)), ERROR_SUCCESS);
  EXPECT_NE(root.Root(1).FindSubKey(u"app"), nullptr) << "an empty path is the root";

  KeyTree missing;
  EXPECT_EQ(ReadPlatformSubTree(HKEY_CURRENT_USER, u"app\\missing", missing, missing.Root(1)),
            ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(missing.Root(1).SubKeys().empty());
  EXPECT_EQ(RegistryDump(), stored);
}

TEST_F(ReadThroughTest, OneValueIsReadUnderTheNameAsAskedAndAMissingOneAddsNothing) {
  SeedString(HKEY_CURRENT_USER, u"app", u"Name", u"text");
  SeedString(HKEY_CURRENT_USER, u"app", u"", u"top");
  const std::string stored = RegistryDump();

  KeyTree tree;
  KeyNode& key = tree.Root(1);
  // Key and value are both asked for in another case than they were seeded in.
  ASSERT_EQ(ReadPlatformValue(HKEY_CURRENT_USER, u"APP", u"nAME", tree, key), ERROR_SUCCESS);
  ASSERT_EQ(key.Values().size(), 1u) << "that value alone";
  EXPECT_EQ(key.Values().begin()->Name(), u"nAME");
  EXPECT_EQ(key.Values().begin()->Type(), static_cast<DWORD>(REG_SZ));
  // Four letters and the terminating NUL, two bytes each: 5 * 2 = 10.
  EXPECT_EQ(key.Values().begin()->Data().size(), 10u);
  // Reading into the same node again adds to it, which is why two values are expected below.
  ASSERT_EQ(ReadPlatformValue(HKEY_CURRENT_USER, u"app", u"", tree, key), ERROR_SUCCESS);
  EXPECT_EQ(DefaultText(key), u"top");

  // A missing value counts as success, while a missing key is an error.
  EXPECT_EQ(ReadPlatformValue(HKEY_CURRENT_USER, u"app", u"missing", tree, key), ERROR_SUCCESS);
  EXPECT_EQ(key.Values().size(), 2u);
  EXPECT_EQ(ReadPlatformValue(HKEY_CURRENT_USER, u"app\\missing", u"Name", tree, key),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegistryDump(), stored);
}

}  // namespace
