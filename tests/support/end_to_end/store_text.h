#pragma once
// Reads the store file's text as its sections: each "[key path]" line with the
// value lines below it, so tests can ask what a key holds without caring where
// in the file it stands.

#include <map>
#include <string>
#include <vector>

using StoreSections = std::map<std::string, std::vector<std::string>>;

StoreSections ParseStoreText(const std::string& text);

// The sections without zurreg's journal: the keys at and below
// HKEY_LOCAL_MACHINE\SOFTWARE\ZUR\Registration, and HKEY_LOCAL_MACHINE\SOFTWARE\ZUR
// where it holds nothing else.
StoreSections WithoutJournal(StoreSections sections);

// A store text with the journal's key and everything below it taken out, as a
// person would remove it in the registry editor.
std::string StoreTextWithoutJournal(const std::string& text);

// A UTF-8 store text with LF line ends in the registry editor's own form:
// UTF-16LE with a byte-order mark and CRLF line ends.
std::string InEditorForm(const std::string& utf8);
