// The values of a key against a plain list that searches one by one: the
// same values, in the same order, whatever the mix of sets and removals, at
// sizes below and above the point where the list keeps an index.
#include "platform/registry_model/value_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/text.h"

namespace {

using platform::registry_model::StoredValue;
using platform::registry_model::ValueList;

std::u16string Name(unsigned number, bool upper) {
  if (number == 0) return u"";  // the default value
  std::u16string name = upper ? u"VAL" : u"val";
  for (const char c : std::to_string(number)) name += static_cast<char16_t>(c);
  return name + (upper ? u"\u00C4" : u"\u00E4");
}

class PlainList {
 public:
  std::size_t Find(const std::u16string& name) const {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (platform::lstrcmpiW(names[i].c_str(), name.c_str()) == 0) return i;
    }
    return names.size();
  }
  std::vector<std::u16string> names;
};

void ExpectSame(const ValueList& values, const PlainList& plain) {
  ASSERT_EQ(values.size(), plain.names.size());
  std::size_t i = 0;
  for (const StoredValue& value : values) EXPECT_EQ(value.Name(), plain.names[i++]);
  for (i = 0; i < plain.names.size(); ++i) EXPECT_EQ(values[i].Name(), plain.names[i]) << i;
  // Backwards as well: the walk by index starts again.
  for (i = plain.names.size(); i-- > 0;) EXPECT_EQ(values[i].Name(), plain.names[i]) << i;
  // From each end in turn: the walk starts where it is nearest.
  for (i = 0; i < plain.names.size(); ++i) {
    const std::size_t index = i % 2 == 0 ? i / 2 : plain.names.size() - 1 - i / 2;
    EXPECT_EQ(values[index].Name(), plain.names[index]) << index;
  }
}

TEST(ValueListTest, KeepsOrderAndFindsInAnyCaseThroughSetsAndRemovals) {
  for (const unsigned count : {3u, 7u, 8u, 9u, 100u, 2000u}) {
    SCOPED_TRACE(count);
    std::mt19937 random(count);
    ValueList values;
    PlainList plain;
    for (int round = 0; round < 6; ++round) {
      // Sets (new names only) and removals, in a random mix.
      for (unsigned step = 0; step < 2 * count; ++step) {
        const unsigned number = random() % (count + 1);
        const bool upper = random() % 2 == 0;
        const std::u16string name = Name(number, upper);
        const std::size_t at = plain.Find(name);
        const bool present = at != plain.names.size();
        ASSERT_EQ(values.Find(name.c_str()).has_value(), present) << step;
        if (round % 2 == 0 ? random() % 4 != 0 : random() % 4 == 0) {
          if (!present) {
            values.Set(name, number, {});
            plain.names.push_back(name);
          }
        } else {
          EXPECT_EQ(values.Remove(name.c_str()), present);
          if (present) plain.names.erase(plain.names.begin() + static_cast<std::ptrdiff_t>(at));
        }
      }
      ExpectSame(values, plain);
      for (unsigned number = 0; number <= count; ++number) {
        const std::u16string name = Name(number, number % 2 == 0);
        const std::optional<StoredValue> found = values.Find(name.c_str());
        ASSERT_EQ(found.has_value(), plain.Find(name) != plain.names.size()) << number;
        if (found) {
          EXPECT_EQ(found->Type(), number);
        }
      }
    }
    // The null name is the default value.
    EXPECT_EQ(values.Find(u"").has_value(), plain.Find(u"") != plain.names.size());
    values.Clear();
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(values.begin(), values.end());
  }
}

TEST(ValueListTest, RemovingEveryValueInAnyOrderLeavesNone) {
  for (const bool backwards : {false, true}) {
    ValueList values;
    constexpr unsigned kCount = 1000;
    for (unsigned i = 1; i <= kCount; ++i) {
      values.Set(Name(i, false), platform::REG_NONE, {});
    }
    for (unsigned i = 1; i <= kCount; ++i) {
      const unsigned number = backwards ? kCount + 1 - i : i;
      ASSERT_TRUE(values.Remove(Name(number, true).c_str())) << number;
      ASSERT_EQ(values.size(), kCount - i);
    }
    EXPECT_EQ(values.begin(), values.end());
    EXPECT_FALSE(values.Remove(Name(1, false).c_str()));
  }
}

// Removals at the ends of many values, as callers make them that take the
// value at the first or last index until none is left, with values added
// between them: the order by index and by walk stays the plain list's.
TEST(ValueListTest, RemovingAtEitherEndAmongAddsKeepsTheOrder) {
  enum class End { kFront, kBack, kBoth };
  for (const End end : {End::kFront, End::kBack, End::kBoth}) {
    SCOPED_TRACE(static_cast<int>(end));
    ValueList values;
    PlainList plain;
    unsigned added = 0;
    const auto add = [&] {
      const std::u16string name = Name(++added, false);
      values.Set(name, platform::REG_NONE, {});
      plain.names.push_back(name);
    };
    for (int i = 0; i < 40; ++i) add();
    for (unsigned step = 0; !plain.names.empty(); ++step) {
      const bool front = end == End::kFront || (end == End::kBoth && step % 2 == 0);
      const std::size_t at = front ? 0 : plain.names.size() - 1;
      ASSERT_EQ(values[at].Name(), plain.names[at]) << step;
      ASSERT_TRUE(values.Remove(plain.names[at].c_str())) << step;
      plain.names.erase(plain.names.begin() + static_cast<std::ptrdiff_t>(at));
      // One removal in the middle now and then, and an add now and then.
      if (step % 7 == 3 && plain.names.size() > 2) {
        const std::size_t middle = plain.names.size() / 2;
        ASSERT_TRUE(values.Remove(plain.names[middle].c_str()));
        plain.names.erase(plain.names.begin() + static_cast<std::ptrdiff_t>(middle));
      }
      if (step % 5 == 0 && added < 60) add();
      ExpectSame(values, plain);
      for (const std::u16string& name : plain.names) ASSERT_TRUE(values.Find(name.c_str()));
    }
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(values.begin(), values.end());
  }
}

std::vector<platform::BYTE> Bytes(std::size_t size, unsigned seed) {
  std::vector<platform::BYTE> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<platform::BYTE>(i * 7 + seed);
  return bytes;
}

bool HoldsData(const StoredValue& value, const std::vector<platform::BYTE>& bytes) {
  return std::ranges::equal(value.Data(), bytes);
}

TEST(ValueListTest, SettingDataOfAnySizeOverAnyKeepsTheValueInItsPlace) {
  // Names, types and sizes around the records' even rounding, the largest
  // type and data of a short header and the point where a key's values
  // become many by their bytes; among few values and many.
  const std::vector<std::u16string> names = {u"", u"Name", std::u16string(11, u'n'),
                                             std::u16string(300, u'N')};
  const std::vector<platform::DWORD> types = {platform::REG_BINARY, 15, 16, 0x12345678};
  const std::vector<std::size_t> sizes = {0, 1, 4, 21, 22, 100, 1000, 4095, 4096};
  const auto check = [](unsigned neighbours, const std::u16string& name, platform::DWORD firstType,
                        std::size_t first, platform::DWORD secondType, std::size_t second) {
    SCOPED_TRACE(testing::Message() << neighbours << " " << name.size() << " " << firstType << " "
                                    << first << " " << secondType << " " << second);
    ValueList values;
    const auto neighbour = [](unsigned i) { return Name(i + 1, false); };
    for (unsigned i = 0; i < neighbours; ++i) {
      if (i == neighbours / 2) {
        ASSERT_TRUE(values.Set(name.c_str(), firstType, Bytes(first, 1)));
      }
      values.Set(neighbour(i).c_str(), i, Bytes(i, i));
    }
    EXPECT_FALSE(values.Set(name.c_str(), firstType, Bytes(first, 1)));
    EXPECT_EQ(values.Set(name.c_str(), secondType, Bytes(second, 2)),
              firstType != secondType || first != 0 || second != 0);
    const StoredValue value = values[neighbours / 2];
    EXPECT_EQ(value, values.Find(name.c_str()));
    EXPECT_EQ(value.Name(), name);
    EXPECT_EQ(value.Type(), secondType);
    EXPECT_TRUE(HoldsData(value, Bytes(second, 2)));
    ASSERT_EQ(values.size(), neighbours + 1);
    for (unsigned i = 0; i < neighbours; ++i) {
      const StoredValue other = values[i < neighbours / 2 ? i : i + 1];
      EXPECT_EQ(other.Name(), neighbour(i));
      EXPECT_EQ(other.Type(), i);
      EXPECT_TRUE(HoldsData(other, Bytes(i, i))) << i;
    }
  };
  for (const unsigned neighbours : {2u, 20u}) {
    for (const std::u16string& name : names) {
      for (const platform::DWORD firstType : types) {
        for (const platform::DWORD secondType : types) {
          for (const std::size_t first : sizes) {
            for (const std::size_t second : sizes) {
              check(neighbours, name, firstType, first, secondType, second);
            }
          }
        }
      }
    }
  }
}

// Data handed in from a value of the same key, among few values and at the
// point where they become many: the records move as they change.
TEST(ValueListTest, SetsDataThatComesFromAnotherValueOfTheSameKey) {
  for (const unsigned others : {1u, 15u, 16u}) {
    SCOPED_TRACE(others);
    ValueList values;
    values.Set(u"source", platform::REG_BINARY, Bytes(300, 3));
    for (unsigned i = 1; i < others; ++i) values.Set(Name(i, false), platform::REG_NONE, {});
    values.Set(u"target", platform::REG_BINARY, Bytes(1, 1));
    ASSERT_TRUE(values.Set(u"target", platform::REG_BINARY, values.Find(u"source")->Data()));
    ASSERT_TRUE(values.Set(u"new", platform::REG_BINARY, values.Find(u"source")->Data()));
    EXPECT_TRUE(HoldsData(*values.Find(u"target"), Bytes(300, 3)));
    EXPECT_TRUE(HoldsData(*values.Find(u"new"), Bytes(300, 3)));
    EXPECT_TRUE(HoldsData(*values.Find(u"source"), Bytes(300, 3)));
  }
}

// Many values, each set again with more or with less data, then removed in
// a random order: the values keep their first order and their latest data.
TEST(ValueListTest, ManyValuesSetAgainAndRemovedKeepOrderAndData) {
  constexpr unsigned kCount = 20000;
  ValueList values;
  std::vector<std::size_t> sizes(kCount + 1);
  for (unsigned i = 1; i <= kCount; ++i) {
    sizes[i] = i % 5;
    values.Set(Name(i, false).c_str(), platform::REG_BINARY, Bytes(sizes[i], i));
  }
  for (const int round : {0, 1, 2}) {
    for (unsigned i = 1; i <= kCount; ++i) {
      sizes[i] = round == 1 ? (i * 13) % 7 : 20 + i % 30;
      ASSERT_TRUE(
          values.Set(Name(i, true).c_str(), round, Bytes(sizes[i], i + round)));
    }
    for (unsigned i = 1; i <= kCount; ++i) {
      const StoredValue value = values[i - 1];
      ASSERT_EQ(value.Name(), Name(i, false));
      ASSERT_EQ(value.Type(), static_cast<platform::DWORD>(round));
      ASSERT_TRUE(HoldsData(value, Bytes(sizes[i], i + round))) << i;
    }
  }
  std::vector<unsigned> order(kCount);
  for (unsigned i = 0; i < kCount; ++i) order[i] = i + 1;
  std::shuffle(order.begin(), order.end(), std::mt19937(16));
  std::vector<bool> removed(kCount + 1);
  for (std::size_t step = 0; step < kCount; ++step) {
    ASSERT_TRUE(values.Remove(Name(order[step], step % 2 == 0).c_str()));
    removed[order[step]] = true;
    if (step % 4999 != 0) continue;
    std::size_t index = 0;
    for (unsigned i = 1; i <= kCount; ++i) {
      if (removed[i]) continue;
      const StoredValue value = values[index++];
      ASSERT_EQ(value.Name(), Name(i, false));
      ASSERT_TRUE(HoldsData(value, Bytes(sizes[i], i + 2))) << i;
    }
    ASSERT_EQ(values.size(), index);
  }
  EXPECT_TRUE(values.empty());
  EXPECT_EQ(values.begin(), values.end());
}

}  // namespace
