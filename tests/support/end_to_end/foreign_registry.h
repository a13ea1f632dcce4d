#pragma once
// Another program's keys and values in the places the shipped scripts share with
// it: below the same ".ext" keys and document classes, under their ShellEx keys,
// under CLSID, in the approved list and among the property handlers. None of its
// values is one that registration writes.

#include <filesystem>
#include <string_view>

// Writes them into the store at `storePath` (through another program, which
// runs a script of their own as zurreg would, with no journal); returns false when that run failed.
bool WriteForeignRegistry(const std::filesystem::path& storePath);

// Writes what `script` registers into the store at `storePath`, through another
// program running it as zurreg's first item; returns false when that item failed.
bool WriteThroughScript(const std::filesystem::path& storePath, std::string_view script);
