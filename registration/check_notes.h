#pragma once
// What zurcheck adds below an item's plan that "successful" and the changes
// cannot show:
//
//     ZURShellExt_Core: up to date
//       note: C:\Program Files\ZUR\ZURShellExt.dll does not exist: ...
//
// a server file that the registration names and that is not there (on Windows;
// the POSIX build cannot look at Windows paths and says nothing), a value written below
// HKEY_CLASSES_ROOT that lands in the user's own classes, and a script that
// fails because it begins with a UTF-8 byte-order mark.

#include <span>
#include <string>

#include "common/hresult.h"
#include "registration/registration_items.h"
#include "registration/run_direction.h"
#include "registry/overlay/key_change.h"

// The item's note lines ("  note: ...\n" each), or an empty text. Reads the
// registry as it stands and the item's script; writes nothing.
std::u16string ItemNotes(const RegistrationItem& item, RunDirection direction, HRESULT result,
                         std::span<const KeyChange> changes);
