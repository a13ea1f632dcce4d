#pragma once
// A text picture of a registry tree read back through the platform's registry
// functions, so tests can compare whole trees: every key below the root with
// its values (name, type, data bytes), in enumeration order.

#include <string>

#include "platform/registry.h"

std::string RegistrySnapshot(platform::HKEY root);
