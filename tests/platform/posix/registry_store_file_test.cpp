/*
 * Checks that a key tree written as text by WriteStoreText comes back equal through ReadStoreText,
 * and that text the reader refuses is reported with its line and reason. Tests either build a tree
 * with Add and Set or start from literal text, then compare Describe's lists, the written text or
 * single values. PiecesOf feeds the same bytes to the reader in chosen portions, so reading
 * through a refilled buffer can be held against reading from memory. Each test makes its own
 * trees, so the tests can run in any order.
 */
#include "platform/posix/registry_store_file.h"

#include <gtest/gtest.h>

#include <optional>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace platform;
using namespace platform::stand_in;
using Bytes = std::vector<BYTE>;

// A missing value and a value with no data both give an empty vector. Comparing the result with
// non-empty bytes therefore also proves that the value exists, while comparing it with empty bytes
// would not.
Bytes DataOf(const std::optional<StoredValue>& value) {
  if (!value) return {};
  return Bytes(value->Data().begin(), value->Data().end());
}

// Gives the units in the machine's own byte order, followed by two zero bytes unless terminated is
// false. The text "abc" makes 8 bytes with its terminator and 6 without. An embedded NUL survives
// because the length comes from the view and not from a search for the end.
Bytes Utf16Bytes(std::u16string_view text, bool terminated = true) {
  Bytes bytes(text.size() * 2);
  if (!text.empty()) std::memcpy(bytes.data(), text.data(), bytes.size());
  if (terminated) bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

// A null name stands for the key's default value, which the tree stores under the empty name.
// Tests can therefore look it up again with FindValue(u"").
void Set(KeyTree& tree, KeyNode& key, LPCWSTR name, DWORD type, const Bytes& data) {
  tree.SetValue(key, name == nullptr ? u"" : name, type, data.data(), data.size());
}

// Hands back a reference into the tree, so calls can be nested to build a path from the inside
// out. Callers go on using a parent's reference while they add children to it, 8000 of them in one
// test, so it has to stay valid through that.
KeyNode& Add(KeyTree& tree, KeyNode& parent, std::u16string name) {
  return tree.AddSubKey(parent, std::move(name));
}

// Every key and value of a tree, walked on its own, so that a writer that
// drops something is caught even when it drops it the same way twice.
void Describe(const KeyNode& key, const std::u16string& path, std::vector<std::u16string>& out) {
  out.push_back(u"[" + path + u"]");
  for (const StoredValue& value : key.Values()) {
    // The type is folded into one character after taking it modulo 40: REG_MULTI_SZ, which is 7,
    // shows as '7', and 0x12345, which is 74565, leaves 5 and shows as '5'.
    std::u16string line = u"  " + std::u16string(value.Name()) + u" type " +
                          std::u16string(1, u'0' + value.Type() % 40);
    // Every byte moves up into U+0100 to U+01FF, so 0x2A becomes U+012A. A zero byte then stays
    // visible in the line, and data cannot be mistaken for the ASCII text around it.
    for (BYTE byte : value.Data()) line += static_cast<char16_t>(u'\x100' + byte);
    out.push_back(line);
  }
  // Values and children are listed in the order the tree holds them, so two trees with the same
  // content in a different order do not compare equal.
  for (const KeyNode& child : key.SubKeys())
    Describe(child, path + u"\\" + std::u16string(child.Name()), out);
}

// Names each root by its index, so a key Software below Root(1) is listed as "1\Software". Content
// that came back under the wrong root therefore shows up as a difference. Roots without content
// are listed too.
std::vector<std::u16string> Describe(const KeyTree& tree) {
  std::vector<std::u16string> out;
  for (std::size_t i = 0; i < kRootCount; ++i)
    Describe(tree.Root(i), std::u16string(1, u'0' + i), out);
  return out;
}

// A tree holding every kind of name and value the store accepts.
KeyTree EveryKind() {
  KeyTree tree;
  KeyNode& classes = tree.Root(0);
  Set(tree, classes, nullptr, REG_SZ, Utf16Bytes(u"default of a root"));
  // The name holds the marks that delimit key lines and value lines, and characters that take two,
  // three and four bytes in UTF-8, the last one being a surrogate pair in UTF-16.
  KeyNode& names = Add(tree, classes, u"Names \"quoted\" [bracketed] = @ \u00e9\u4e2d\U0001F600");
  Add(tree, names, u"empty key");
  Add(tree, names, u" leading and trailing spaces ");
  KeyNode& values = Add(tree, Add(tree, tree.Root(2), u"SOFTWARE"), u"Values");
  // An empty string that still has its terminator, so two zero bytes. The value "empty data
  // string" further down has no bytes at all, and the two must not be merged by a round trip.
  Set(tree, values, nullptr, REG_SZ, Utf16Bytes(u""));
  Set(tree, values, u"quotes \"and\" back\\slashes", REG_SZ, Utf16Bytes(u"C:\\Path \"x\" \\\\"));
  Set(tree, values, u"non-ASCII \u00fc\U0001F600", REG_SZ,
      Utf16Bytes(u"\u00e4\u00f6\u4e2d\U0001F600"));
  Set(tree, values, u"control characters", REG_SZ, Utf16Bytes(u"line\r\nnext\ttab"));
  // The length 3 is needed because building the string from the bare literal would stop at the NUL
  // and store only "a".
  Set(tree, values, u"embedded NUL", REG_SZ, Utf16Bytes(std::u16string(u"a\0b", 3)));
  // Six bytes without a terminator. If the text form quoted this like an ordinary string, reading
  // it back would add two zero bytes, so the writer has to keep the difference.
  Set(tree, values, u"no terminator", REG_SZ, Utf16Bytes(u"abc", false));
  // Three bytes are one and a half UTF-16 units, so this data cannot be shown as quoted text and
  // has to come back with its odd length.
  Set(tree, values, u"odd size", REG_SZ, Bytes{'a', 0, 0});
  Set(tree, values, u"empty data string", REG_SZ, Bytes{});
  // A high surrogate followed by a plain x has no valid UTF-8 form, so these units can survive
  // only if the data goes out as bytes.
  Set(tree, values, u"lone surrogate", REG_SZ, Utf16Bytes(u"\xD800x"));
  // Six units: "a" and its NUL, "bc" and its NUL, and the NUL that ends the list. No further
  // terminator is added, so the data is exactly 12 bytes.
  Set(tree, values, u"multi", REG_MULTI_SZ, Utf16Bytes(std::u16string(u"a\0bc\0\0", 6), false));
  Set(tree, values, u"dword", REG_DWORD, Bytes{0x78, 0x56, 0x34, 0x12});
  // The dword form has eight digits and always means four bytes, so a REG_DWORD of three bytes
  // needs another form to keep its size.
  Set(tree, values, u"short dword", REG_DWORD, Bytes{1, 2, 3});
  Set(tree, values, u"empty binary", REG_BINARY, Bytes{});
  // Long enough to spread over several continued hex lines, since a continuation line holds at
  // most 25 bytes.
  Set(tree, values, u"long binary", REG_BINARY, Bytes(200, 0xA5));
  Set(tree, values, u"expand", REG_EXPAND_SZ, Utf16Bytes(u"%PATH%"));
  Set(tree, values, u"odd type", 0x12345, Bytes{9});
  Set(tree, values, u"none", REG_NONE, Bytes{});
  Set(tree, values, u"=@[]", REG_SZ, Utf16Bytes(u"=@[]"));
  return tree;
}

TEST(RegistryStoreFile, RoundTripsEveryKindOfNameAndValue) {
  const KeyTree original = EveryKind();
  const std::string text = WriteStoreText(original);
  KeyTree read;
  ASSERT_TRUE(ReadStoreText(text, read)) << text;
  // Compares the trees themselves first. The text comparison after it adds that writing is
  // repeatable, which alone would not show that nothing was lost.
  EXPECT_EQ(Describe(read), Describe(original));
  EXPECT_EQ(WriteStoreText(read), text) << "the same tree gives the same bytes";
}

// A root whose only content is values still gets its block, whichever root it is.
TEST(RegistryStoreFile, ARootWithValuesAndNoSubKeysRoundTrips) {
  for (std::size_t root = 0; root < kRootCount; ++root) {
    KeyTree original;
    Set(original, original.Root(root), nullptr, REG_SZ, Utf16Bytes(u"default"));
    Set(original, original.Root(root), u"count", REG_DWORD, Bytes{7, 0, 0, 0});
    const std::string text = WriteStoreText(original);
    KeyTree read;
    ASSERT_TRUE(ReadStoreText(text, read)) << text;
    EXPECT_EQ(Describe(read), Describe(original)) << text;
    // If Set had stored nothing, both descriptions would be equally empty and still match. The
    // count proves that the two values were there and reached this root.
    EXPECT_EQ(read.Root(root).Values().size(), 2u) << text;
  }
}

// Pins the exact text. Subkeys come out sorted, so Empty precedes Software although it was added
// later, while values keep the order they were added in. Parents get their own block even without
// values. The string with a tab and a line break goes out as hex(1), since a quoted string stays
// on one line.
TEST(RegistryStoreFile, WritesTheRegistryEditorsText) {
  KeyTree tree;
  KeyNode& key = Add(tree, Add(tree, tree.Root(1), u"Software"), u"Z\u00fcr");
  Set(tree, key, nullptr, REG_SZ, Utf16Bytes(u"say \"hi\" C:\\"));
  Set(tree, key, u"count", REG_DWORD, Bytes{0x2A, 0, 0, 0});
  // Thirty bytes need a second line. The prefix takes 12 characters and each byte 3 with its
  // comma, so 22 bytes and the backslash make 79, and one more byte would pass 80. The remaining 8
  // bytes follow after two spaces.
  Set(tree, key, u"bytes", REG_BINARY, Bytes(30, 0xFF));
  Set(tree, key, u"list", REG_MULTI_SZ, Utf16Bytes(std::u16string(u"a\0\0", 3), false));
  Set(tree, key, u"a control character", REG_SZ, Utf16Bytes(u"Tab\there,\r\nthen a new line"));
  Add(tree, tree.Root(1), u"Empty");
  EXPECT_EQ(WriteStoreText(tree),
            "Windows Registry Editor Version 5.00\n"
            "\n"
            "[HKEY_CURRENT_USER]\n"
            "\n"
            "[HKEY_CURRENT_USER\\Empty]\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software]\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\Z\xC3\xBCr]\n"
            "@=\"say \\\"hi\\\" C:\\\\\"\n"
            "\"count\"=dword:0000002a\n"
            "\"bytes\"=hex:ff,ff,ff,ff,ff,ff,ff,ff,ff,ff,ff,ff,ff,ff,ff,ff,ff,ff,ff,ff,ff,ff,\\\n"
            "  ff,ff,ff,ff,ff,ff,ff,ff\n"
            "\"list\"=hex(7):61,00,00,00,00,00\n"
            "\"a control character\"=hex(1):54,00,61,00,62,00,09,00,68,00,65,00,72,00,65,00,\\\n"
            "  2c,00,0d,00,0a,00,74,00,68,00,65,00,6e,00,20,00,61,00,20,00,6e,00,65,00,77,\\\n"
            "  00,20,00,6c,00,69,00,6e,00,65,00,00,00\n"
            "\n");
  // Without any content no root gets a block, so only the header and an empty line remain.
  EXPECT_EQ(WriteStoreText(KeyTree()), "Windows Registry Editor Version 5.00\n\n");
}

// The text goes out in pieces of one fixed buffer: characters, escapes and
// continued hex lines that straddle two pieces come out whole, and a sink that
// fails stops the writing with its error.
TEST(RegistryStoreFile, WritesLargeTreesInPiecesAndStopsAtTheFirstFailure) {
  KeyTree tree;
  KeyNode& parent = Add(tree, tree.Root(2), u"Pieces");
  // The hex digits alone come to about 450 characters for each key, some 3.6 million in all. The
  // growing number in the name shifts the line lengths, so piece boundaries fall at many different
  // places within a line.
  for (int i = 0; i < 8000; ++i) {
    std::u16string name = u"key \u00e9\U0001F600 ";
    for (const char c : std::to_string(i)) name += static_cast<char16_t>(c);
    KeyNode& key = Add(tree, parent, name);
    Set(tree, key, nullptr, REG_SZ, Utf16Bytes(u"\"q\" \\ \u4e2d\U0001F600 " + name));
    Set(tree, key, u"b", REG_BINARY, Bytes(150, static_cast<BYTE>(i)));
  }
  std::vector<std::size_t> pieces;
  std::string text;
  // The sink reports success with 0, and any other number it returns becomes the writer's result.
  // Appending the pieces in the order they arrive must rebuild the whole text.
  EXPECT_EQ(WriteStoreText(tree,
                           [&](const char* bytes, std::size_t size) {
                             pieces.push_back(size);
                             text.append(bytes, size);
                             return 0;
                           }),
            0);
  ASSERT_GT(pieces.size(), 3u);
  for (const std::size_t size : pieces) EXPECT_LE(size, kStoreTextPieceSize);
  KeyTree read;
  ASSERT_TRUE(ReadStoreText(text, read));
  EXPECT_EQ(Describe(read), Describe(tree));
  // Steps through the text line by line. The writer ends its text with a line feed, so each search
  // finds one, and end - start is the line's length without it.
  for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    if (text.compare(start, 5, "\"b\"=") == 0 || text.compare(start, 2, "  ") == 0) {
      // On a continuation line the count takes in two leading spaces, three characters for each
      // byte and the closing backslash: 2 + 25 * 3 + 1 = 78, while a 26th byte would make 81.
      EXPECT_LE(end - start, 80u) << text.substr(start, end - start);
    }
  }

  int calls = 0;
  EXPECT_EQ(
      WriteStoreText(tree, [&](const char*, std::size_t) { return ++calls == 2 ? ENOSPC : 0; }),
      ENOSPC);
  EXPECT_EQ(calls, 2) << "nothing is handed on after a failure";
}

TEST(RegistryStoreFile, ReadsCrlfContinuedLinesAndTheOtherHexForms) {
  // Mixes what hand-edited text may hold: a lower-case root name, blanks around hex bytes, a tab
  // before a continued line, upper-case digits and a last line without an end. Key A is first made
  // only as the parent of B and gets its own block later, spelled "a".
  const std::string text =
      "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
      "\r\n"
      "; a comment\r\n"
      "[hkey_local_machine\\A\\B]\r\n"
      "\"bin\"=hex:01,02,\\\r\n"
      "    03, 04 ,\\\r\n"
      "\t05\r\n"
      "\"DW\"=dword:DEADBEEF\r\n"
      "\"t\"=hex(B):00,FF\r\n"
      "\r\n"
      "[HKEY_LOCAL_MACHINE\\a]\r\n"
      "@=\"shared\"";
  KeyTree tree;
  ASSERT_TRUE(ReadStoreText(text, tree));
  KeyNode* a = tree.Root(2).FindSubKey(u"A");
  ASSERT_NE(a, nullptr);
  // The later block spelled "a" has to find the existing key, which keeps the spelling it was
  // created with.
  EXPECT_EQ(a->Name(), u"A");
  ASSERT_TRUE(a->FindValue(u"").has_value());
  KeyNode* b = a->FindSubKey(u"b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(DataOf(b->FindValue(u"bin")), (Bytes{1, 2, 3, 4, 5}));
  // The digits give the number, and the data holds it with the low byte first, so DEADBEEF is
  // stored as EF BE AD DE. Looking it up as "dw" also shows that value names ignore case.
  EXPECT_EQ(DataOf(b->FindValue(u"dw")), (Bytes{0xEF, 0xBE, 0xAD, 0xDE}));
  // The type in the brackets is hexadecimal, so hex(B) means type 11.
  EXPECT_EQ(b->FindValue(u"t")->Type(), 0xBu);
}

// A source that hands out `text` in pieces of at most `piece` bytes, and
// fails instead once `failAt` bytes have been given.
StoreTextSource PiecesOf(const std::string& text, std::size_t piece,
                         std::size_t failAt = std::string::npos) {
  // The source holds the text by reference, so the string must outlive it, and it counts in
  // `given` what it has handed out. Once the text is used up the step is 0, which tells the reader
  // that it has ended; -1 means that reading failed.
  return
      [&text, piece, failAt, given = std::size_t{0}](char* buffer, std::size_t capacity) mutable {
        if (given >= failAt) return std::ptrdiff_t{-1};
        // Taking failAt - given into the minimum makes the source stop exactly at the failing
        // point. With pieces of 1000 and failAt 1500 it gives 1000 bytes, then 500, then -1.
        const std::size_t step = std::min({piece, capacity, text.size() - given, failAt - given});
        std::memcpy(buffer, text.data() + given, step);
        given += step;
        return static_cast<std::ptrdiff_t>(step);
      };
}

// Characters of every UTF-8 length that begin at every offset around the
// end of the writer's buffer read back the same, in either form of the file.
TEST(RegistryStoreFile, CharactersAroundTheWritersBufferBoundaryReadBackTheSame) {
  constexpr std::size_t kBuffer = kStoreTextPieceSize;
  const auto treeWith = [](const std::u16string& text) {
    KeyTree tree;
    Set(tree, Add(tree, tree.Root(1), u"k"), u"v", REG_SZ, Utf16Bytes(text));
    return tree;
  };
  // The offset of the first character of the value's text, found by writing the same tree with an
  // empty string: the position of the five characters "v"=" plus 5.
  const std::size_t textStart = WriteStoreText(treeWith(u"")).find("\"v\"=\"") + 5;
  for (const std::u16string character : {u"\u00e9", u"\u4e2d", u"\U0001F600", u"\\"}) {
    // `before` is the byte offset in the UTF-8 text at which the tested character starts. At
    // kBuffer - 2 a character of four bytes has two on each side of the boundary. The second copy
    // and the z show that what follows a split character is intact as well.
    for (std::size_t before = kBuffer - 5; before <= kBuffer + 1; ++before) {
      const std::u16string text = std::u16string(before - textStart, u'a') + character +
                                  character + u"z";
      const KeyTree written = treeWith(text);
      for (const StoreFileForm form : {StoreFileForm::kUtf8, StoreFileForm::kUtf16}) {
        KeyTree read;
        ASSERT_TRUE(ReadStoreText(WriteStoreText(written, form), read)) << before;
        EXPECT_EQ(DataOf(read.Root(1).FindSubKey(u"k")->FindValue(u"v")), Utf16Bytes(text))
            << before << " form " << static_cast<int>(form);
      }
    }
  }
}

// The registry editor's own form: UTF-16LE with a byte-order mark and CRLF
// line ends. Read and written back byte for byte, text beyond ASCII and
// beyond the Basic Multilingual Plane included.
TEST(RegistryStoreFile, TheEditorsUtf16FormReadsAndWritesBackTheSameBytes) {
  // The first hex line is exactly as wide as the writer allows: 10 characters of prefix, 23 bytes
  // at 3 characters each and the backslash make 80. A break at any other byte would fail the
  // comparison of bytes below.
  const std::u16string editorText =
      u"Windows Registry Editor Version 5.00\r\n"
      u"\r\n"
      u"[HKEY_CURRENT_USER]\r\n"
      u"\r\n"
      u"[HKEY_CURRENT_USER\\Software]\r\n"
      u"\r\n"
      u"[HKEY_CURRENT_USER\\Software\\Z\u00fcr \u4e2d]\r\n"
      u"@=\"Gr\u00fc\u00dfe \\\"\U0001F600\\\"\"\r\n"
      u"\"bin\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,\\\r\n"
      u"  17,18,19,1a,1b,1c,1d\r\n"
      u"\"\U0001F600\"=dword:0000002a\r\n"
      u"\r\n"
      u"[HKEY_CURRENT_USER\\Software\\Z\u00fcr \u4e2d\\\U00010348]\r\n"
      u"\r\n";
  std::string editorBytes = "\xFF\xFE";
  // Splits each unit by hand with the low byte first, so the bytes are little-endian whatever the
  // machine's own order is.
  for (const char16_t unit : editorText) {
    editorBytes += static_cast<char>(unit & 0xFF);
    editorBytes += static_cast<char>(unit >> 8);
  }
  // Pieces of one and three bytes cut through units and surrogate pairs, so the reader has to
  // carry the unfinished part over to its next read.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::string::npos}) {
    KeyTree tree;
    StoreTextReading reading;
    ASSERT_TRUE(ReadStoreText(PiecesOf(editorBytes, piece), tree, &reading)) << reading.failure;
    EXPECT_EQ(reading.form, StoreFileForm::kUtf16);
    const KeyNode* key = tree.Root(1).FindSubKey(u"Software")->FindSubKey(u"Z\u00fcr \u4e2d");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(DataOf(key->FindValue(u"")), Utf16Bytes(u"Gr\u00fc\u00dfe \"\U0001F600\""));
    EXPECT_EQ(DataOf(key->FindValue(u"\U0001F600")), (Bytes{0x2a, 0, 0, 0}));
    EXPECT_NE(key->FindSubKey(u"\U00010348"), nullptr);
    EXPECT_EQ(WriteStoreText(tree, StoreFileForm::kUtf16), editorBytes) << piece;
  }
  // The same tree in the UTF-8 form reads as UTF-8.
  KeyTree tree;
  // The overload that takes text in memory recognises the UTF-16 mark as well, with no form passed
  // in.
  ASSERT_TRUE(ReadStoreText(editorBytes, tree));
  StoreTextReading reading;
  KeyTree again;
  ASSERT_TRUE(ReadStoreText(WriteStoreText(tree), again, &reading));
  EXPECT_EQ(reading.form, StoreFileForm::kUtf8);
  EXPECT_EQ(Describe(again), Describe(tree));
}

// A store that begins with a UTF-8 byte-order mark, as some editors save it,
// keeps the mark.
TEST(RegistryStoreFile, AUtf8ByteOrderMarkIsWrittenBack) {
  const std::string text =
      "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER]\n\n"
      "[HKEY_CURRENT_USER\\Gr\xC3\xBC\xC3\x9F]\n@=\"x\"\n\n";
  // Pieces of one and two bytes split the three-byte mark, so the form cannot be decided from the
  // first read alone.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::string::npos}) {
    KeyTree tree;
    StoreTextReading reading;
    ASSERT_TRUE(ReadStoreText(PiecesOf(text, piece), tree, &reading)) << reading.failure;
    EXPECT_EQ(reading.form, StoreFileForm::kUtf8WithByteOrderMark);
    // The tree does not remember how its text was encoded. The caller has to pass on the form that
    // the reading reported, or the mark would be lost.
    EXPECT_EQ(WriteStoreText(tree, reading.form), text) << piece;
  }
}

// The line a UTF-16 store is refused at is the line of the unit that stops it,
// however far into the file and however the bytes come.
TEST(RegistryStoreFile, AUtf16RefusalNamesTheLineOfTheLoneSurrogate) {
  for (const std::size_t line : {4, 303, 60003}) {
    std::u16string text = u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\k]\r\n";
    for (std::size_t value = 4; value < line; ++value) text += u"\"v\"=\"some text\"\r\n";
    text += u"\"v\"=\"lone ";
    // A low surrogate with no high one before it. It is appended as a number because it is half of
    // a character and no character of its own.
    text += static_cast<char16_t>(0xDC00);
    text += u"\"\r\n\r\n";
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : text) {
      bytes += static_cast<char>(unit & 0xFF);
      bytes += static_cast<char>(unit >> 8);
    }
    for (const std::size_t piece : {std::size_t{7}, std::string::npos}) {
      KeyTree tree;
      StoreTextReading reading;
      EXPECT_FALSE(ReadStoreText(PiecesOf(bytes, piece), tree, &reading));
      EXPECT_EQ(reading.failedLine, line) << piece;
      EXPECT_EQ(reading.failure, "a UTF-16 surrogate without its pair");
    }
  }
}

// A key or value named twice means the last one, as the editor's import takes it.
TEST(RegistryStoreFile, OfKeysAndValuesNamedTwiceTheLastOneWins) {
  // Blocks for the same key are merged and not replaced: the second block changes v and leaves w
  // alone until the last block sets it. Names match without regard to case, and the first spelling
  // and position are kept, so the result has "k" and "v".
  const std::string text =
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_CURRENT_USER\\k]\n\"v\"=dword:00000001\n\"w\"=\"first\"\n\n"
      "[HKEY_CURRENT_USER\\other]\n\n"
      "[HKEY_CURRENT_USER\\K]\n\"V\"=dword:00000002\n\n"
      "[HKEY_CURRENT_USER\\k]\n\"w\"=\"last\"\n\n";
  KeyTree tree;
  ASSERT_TRUE(ReadStoreText(text, tree));
  EXPECT_EQ(WriteStoreText(tree),
            "Windows Registry Editor Version 5.00\n\n"
            "[HKEY_CURRENT_USER]\n\n"
            "[HKEY_CURRENT_USER\\k]\n\"v\"=dword:00000002\n\"w\"=\"last\"\n\n"
            "[HKEY_CURRENT_USER\\other]\n\n");
}

TEST(RegistryStoreFile, RefusesWhatItWouldNotWriteAndSaysWhereAndWhy) {
  const std::string header = "Windows Registry Editor Version 5.00\n\n";
  const std::string key = header + "[HKEY_CURRENT_USER\\k]\n";
  const struct {
    const char* situation;
    // A std::string and not a pointer, because the UTF-16 cases contain zero bytes and are built
    // with an explicit length.
    std::string text;
    std::size_t line;
    const char* reason;  // the start of it
  } cases[] = {
      {"empty file", "", 1, "the file is empty"},
      {"garbage", "\x01\x02 not a registry file \xFF", 1, "the first line is not"},
      {"older header", "REGEDIT4\n\n[HKEY_CURRENT_USER\\k]\n", 1, "the first line is not"},
      {"header with a different version", "Windows Registry Editor Version 5.01\n\n", 1,
       "the first line is not"},
      {"value before any key", header + "\"v\"=dword:00000001\n", 3, "a value before"},
      {"unknown root", header + "[HKEY_NOWHERE\\k]\n", 3, "a key below no root"},
      {"key line without its bracket", header + "[HKEY_CURRENT_USER\\k\n", 3,
       "a key line that does not end"},
      {"empty key name", header + "[HKEY_CURRENT_USER\\a\\\\b]\n", 3, "a key name that is empty"},
      {"key deletion", header + "[-HKEY_CURRENT_USER\\k]\n", 3, "a key below no root"},
      {"key name over 255 units", header + "[HKEY_CURRENT_USER\\" + std::string(256, 'k') + "]\n",
       3, "a key name that is empty, too long"},
      {"invalid UTF-8 in a key name", header + "[HKEY_CURRENT_USER\\\xC3]\n", 3,
       "a key name that is not UTF-8"},
      {"truncated string", key + "\n\"v\"=\"abc\n", 5, "a quoted name or text that does not end"},
      {"text after a string", key + "\"v\"=\"abc\" x\n", 4, "more after the closing quote"},
      {"unknown escape", key + "\"v\"=\"a\\qb\"\n", 4, "a backslash before neither"},
      {"unterminated value name", key + "\"v=dword:00000001\n", 4, "a quoted name or text that"},
      {"empty value name", key + "\"\"=dword:00000001\n", 4, "a value name that is empty"},
      {"value deletion", key + "\"v\"=-\n", 4, "a value that is neither"},
      {"short dword", key + "\"v\"=dword:0001\n", 4, "a dword that is not eight"},
      {"dword with a bad digit", key + "\"v\"=dword:0000000g\n", 4, "a dword that is not eight"},
      {"truncated hex byte", key + "\"v\"=hex:01,0\n", 4, "a hex byte that is not"},
      {"missing hex byte", key + "\"v\"=hex:01,,02\n", 4, "a hex byte that is not"},
      {"trailing comma", key + "\"v\"=hex:01,\n", 4, "a hex byte that is not"},
      {"bad byte on a continued line", key + "\"v\"=hex:01,\\\n  0x\n", 5, "a hex byte that is not"},
      {"continued line at the end of the file", key + "\"v\"=hex:01,\\\n", 4,
       "a hex line continued at the end"},
      {"hex type that is no number", key + "\"v\"=hex(z):01\n", 4, "a hex(N) type"},
      {"unknown value form", key + "\"v\"=qword:1\n", 4, "a value that is neither"},
      {"text that is not UTF-8", key + "\"v\"=\"\xFF\"\n", 4, "a name or text that is not UTF-8"},
      {"UTF-16 with an unpaired surrogate", std::string("\xFF\xFEW\0\x00\xD8", 6), 1,
       "a UTF-16 surrogate without its pair"},
      {"UTF-16 with a low surrogate first", std::string("\xFF\xFEW\0\x00\xDCi\0", 8), 1,
       "a UTF-16 surrogate without its pair"},
      {"UTF-16 with a high surrogate before another unit",
       std::string("\xFF\xFEW\0\x00\xD8i\0", 8), 1, "a UTF-16 surrogate without its pair"},
      {"UTF-16 ending in half a unit", std::string("\xFF\xFEW\0i", 5), 1,
       "the UTF-16 text ends in the middle"},
  };
  for (const auto& c : cases) {
    KeyTree tree;
    StoreTextReading reading;
    EXPECT_FALSE(ReadStoreText(c.text, tree, &reading)) << c.situation;
    EXPECT_EQ(reading.failedLine, c.line) << c.situation;
    // Only the start of the reason is compared, which leaves the rest of the message free to
    // change.
    EXPECT_TRUE(reading.failure.starts_with(c.reason)) << c.situation << ": " << reading.failure;
  }
}

// The lengths 255 and 256 sit on either side of the limit. A line break or control character would
// break up the key line, and half a surrogate pair cannot be encoded, while a complete pair is
// accepted.
TEST(RegistryStoreFile, KeyNamesALineCannotCarryAreNotStorable) {
  const struct {
    std::u16string name;
    bool storable;
  } cases[] = {
      {u"plain", true},
      {std::u16string(255, u'k'), true},
      {std::u16string(256, u'k'), false},
      {u"", false},
      {u"new\nline", false},
      {u"\x1F", false},
      {u"pair \U0001F600", true},
      {u"lone \xD800", false},
      {u"lone \xDC00", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsStorableKeyName(c.name.c_str(), c.name.size()), c.storable);
  }
}

// Lines far longer than the reading buffer, continued hex lines and CRLF
// ends split between reads all load as they do from text in memory.
TEST(RegistryStoreFile, ReadsTheSameFromASourceInAnyPieces) {
  KeyTree original = EveryKind();
  KeyNode& big = Add(original, original.Root(1), std::u16string(200, u'k'));
  // Each of these characters takes two bytes in UTF-8, so this value makes a single line of more
  // than 600000 bytes.
  Set(original, big, u"long text", REG_SZ, Utf16Bytes(std::u16string(300000, u'\u00e9')));
  Set(original, big, u"long binary", REG_BINARY, Bytes(100000, 0x5A));
  std::string text = WriteStoreText(original);
  std::string crlf = "\xEF\xBB\xBF";
  for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  crlf.pop_back();  // no line end at the end of the file
  // A last line longer than the buffer and without a line end: the buffer
  // grows while it is read.
  std::string tail = std::string(kStoreFileHeader) + "\n[HKEY_USERS\\last]\n\"tail\"=\"";
  // The letters run from a to z over and over, so a part of the line that was lost, doubled or
  // moved while the buffer grew would change the text.
  for (int i = 0; i < 100000; ++i) tail += static_cast<char>('a' + i % 26);
  tail += '"';
  KeyTree withTail;
  ASSERT_TRUE(ReadStoreText(tail, withTail));
  // 100000 characters of two bytes each plus the terminator give 200002 bytes, so the long last
  // line was read to its end.
  ASSERT_EQ(withTail.Root(3).FindSubKey(u"last")->FindValue(u"tail")->Data().size(), 200002u);
  for (const std::string* input : {&text, &crlf, &tail}) {
    KeyTree fromText;
    ASSERT_TRUE(ReadStoreText(*input, fromText));
    // Reading from memory sets the expectation, and each piece size must then produce the same
    // tree.
    const std::string expected = WriteStoreText(fromText);
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{7}, std::size_t{1} << 16, std::string::npos}) {
      KeyTree fromSource;
      ASSERT_TRUE(ReadStoreText(PiecesOf(*input, piece), fromSource)) << piece;
      EXPECT_EQ(WriteStoreText(fromSource), expected) << piece;
    }
  }
}

TEST(RegistryStoreFile, ASourceThatFailsRefusesTheStore) {
  const std::string text = WriteStoreText(EveryKind());
  const std::string header = std::string(kStoreFileHeader) + "\n";
  // Failing after the header, after a whole key, or before anything: each
  // text read so far would load on its own.
  for (const std::size_t failAt : {std::size_t{0}, header.size(), text.size() / 2, text.size()}) {
    KeyTree tree;
    EXPECT_FALSE(ReadStoreText(PiecesOf(text, 1000, failAt), tree)) << failAt;
  }
  // What the reader refuses, it refuses from a source too.
  KeyTree tree;
  const std::string refused = header + "[HKEY_NOWHERE\\k]\n";
  EXPECT_FALSE(ReadStoreText(PiecesOf(refused, 3), tree));
}

// Keys nest 512 levels below a root, as the registry functions allow: a store
// with a key that deep is read, one with a key a level deeper is refused.
TEST(RegistryStoreFile, ReadsKeys512LevelsDeepAndRefusesDeeperOnes) {
  for (const std::size_t depth : {std::size_t{512}, std::size_t{513}}) {
    SCOPED_TRACE(depth);
    std::string path = "HKEY_CURRENT_USER";
    for (std::size_t level = 0; level < depth; ++level) path += "\\k";
    const std::string text = "Windows Registry Editor Version 5.00\n\n[" + path + "]\n\"v\"=\"deep\"\n";
    KeyTree tree;
    StoreTextReading reading;
    const bool read = ReadStoreText(text, tree, &reading);
    // Reading must succeed at 512 levels and fail at 513, so both sides of kMaxKeyDepth are
    // covered.
    EXPECT_EQ(read, depth <= kMaxKeyDepth) << reading.failure;
    if (!read) {
      EXPECT_EQ(reading.failedLine, 3u);
      EXPECT_TRUE(reading.failure.starts_with("keys nested deeper than 512")) << reading.failure;
      continue;
    }
    const KeyNode* key = &tree.Root(1);
    // Goes down one level per step and stops early at a missing key, so the assertion after it
    // reports a gap without following a null pointer.
    for (std::size_t level = 0; level < depth && key != nullptr; ++level) key = key->FindSubKey(u"k");
    ASSERT_NE(key, nullptr);
    // A root has depth 0, so the key reached after 512 steps has depth 512.
    EXPECT_EQ(key->Depth(), depth);
    EXPECT_EQ(DataOf(key->FindValue(u"v")), Utf16Bytes(u"deep"));
  }
}

}  // namespace
