#pragma once
// Reads the store file's text as its sections: each "[key path]" line with the
// value lines below it, so tests can ask what a key holds without caring where
// in the file it stands.

#include <map>
#include <string>
#include <vector>

using StoreSections = std::map<std::string, std::vector<std::string>>;

StoreSections ParseStoreText(const std::string& text);

// A UTF-8 store text with LF line ends in the registry editor's own form:
// UTF-16LE with a byte-order mark and CRLF line ends.
std::string InEditorForm(const std::string& utf8);
