#pragma once
// Reads the store file's text as its sections: each "[key path]" line with the
// value lines below it, so tests can ask what a key holds without caring where
// in the file it stands.

#include <map>
#include <string>
#include <vector>

using StoreSections = std::map<std::string, std::vector<std::string>>;

StoreSections ParseStoreText(const std::string& text);
