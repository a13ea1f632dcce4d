#pragma once
// The stand-in keeps its keys and values in the plain registry model
// (platform/registry_model/), under the names its files use.

#include "platform/registry.h"
#include "platform/registry_model/key_tree.h"

namespace platform::stand_in {

using registry_model::KeyNode;
using registry_model::KeyTree;
using registry_model::kMaxKeyDepth;
using registry_model::kMaxKeyNameUnits;
using registry_model::kMaxValueNameUnits;
using registry_model::kRootCount;
using registry_model::StoredValue;
using registry_model::ValueList;

}  // namespace platform::stand_in
