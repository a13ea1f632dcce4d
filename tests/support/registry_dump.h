#pragma once
// A whole registry tree as one text, read back through the platform's registry
// functions, so that a test compares trees, or a tree with what it expects, as
// strings. Every key below the root is a line of its path, followed by its
// values as "path|name=data" ("@" for the default value), then its sub-keys, in
// enumeration order. Units outside printable ASCII show as \uXXXX, so two
// different trees never give the same text.

#include <string>

#include "platform/registry.h"

std::string RegistryDump(platform::HKEY root = platform::HKEY_CURRENT_USER);

// A value's data as the dump shows it: "text" for a well-formed REG_SZ,
// dword:, hex: (REG_BINARY) or multi: followed by the bytes, and type(N): with
// the bytes for any other type or a REG_SZ that is not one terminated text.
std::string FormatValueData(platform::DWORD type, const platform::BYTE* data, platform::DWORD size);
