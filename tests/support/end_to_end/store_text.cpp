/*
 * Turns store text into a map of sections and takes the journal out of either form, the parsed map
 * or the raw text. Both removals match the journal's key itself or a name that goes on with a
 * backslash, so a sibling key that merely starts with the same letters stays. The re-encoding to
 * UTF-16 stands apart and works on any UTF-8 text.
 */
#include "support/end_to_end/store_text.h"

#include <sstream>

StoreSections ParseStoreText(const std::string& text) {
  StoreSections sections;
  std::vector<std::string>* current = nullptr;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      // The pointer stays good while sections are added, since std::map never moves its elements.
      // A header met twice appends to the same section.
      current = &sections[line.substr(1, line.size() - 2)];
    } else if (line.empty()) {
      // A blank line ends the section, so lines between it and the next header are dropped, as are
      // lines before the first header.
      current = nullptr;
    } else if (current != nullptr) {
      current->push_back(line);
    }
  }
  return sections;
}

StoreSections WithoutJournal(StoreSections sections) {
  const std::string parent = "HKEY_LOCAL_MACHINE\\SOFTWARE\\ZUR";
  const std::string journal = parent + "\\Registration";
  std::erase_if(sections, [&](const auto& section) {
    return section.first == journal || section.first.starts_with(journal + "\\");
  });
  const auto above = sections.find(parent);
  const auto next = above == sections.end() ? above : std::next(above);
  if (above != sections.end() && above->second.empty() &&
      (next == sections.end() || !next->first.starts_with(parent + "\\"))) {
    sections.erase(above);
  }
  return sections;
}

std::string StoreTextWithoutJournal(const std::string& text) {
  const std::string journal = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZUR\\Registration";
  std::string kept;
  bool skipping = false;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("[")) {
      skipping = line.starts_with(journal + "]") || line.starts_with(journal + "\\");
    }
    if (!skipping) kept += line + "\n";
  }
  return kept;
}

std::string InEditorForm(const std::string& utf8) {
  std::string bytes = "\xFF\xFE";
  const auto putUnit = [&bytes](char32_t unit) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  };
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // For the bytes C3 A9 the length is 2, the lead keeps 0xC3 & 0x1F = 3, and 3 << 6 | 0x29 gives
    // U+00E9.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k) {
      c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    i += length;
    if (c == '\n') putUnit('\r');
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600 after the subtraction, which splits into D83D and DE00.
      putUnit(0xD800 + ((c - 0x10000) >> 10));
      putUnit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      putUnit(c);
    }
  }
  return bytes;
}
