#pragma once
// The text of zurcheck's plan: one block per item, labelled as zurreg's report
// lines label it, then a summary line.
//
//     NativeFileType (zur): 2 changes
//       + HKEY_CLASSES_ROOT\.zur
//       + HKEY_CLASSES_ROOT\.zur  @ = "UX.Document"
//     StitchFileType (dst): failed (ERROR 0x80020009)
//       StitchFileType.rgs:7:12: expected a value type after '='
//     29 up to date, 1 would change, 1 failed

#include <span>
#include <string>

#include "common/hresult.h"
#include "engine/script_failure.h"
#include "registration/registration_items.h"
#include "registry/overlay/key_change.h"

// "  + KEY", "  + KEY  NAME = DATA", "  ~ KEY  NAME = DATA (was DATA)" or
// "  - KEY  NAME = DATA", and a line end; the default value's name is "@",
// names and data in the store file's notation.
std::u16string PlanLine(const KeyChange& change);

// The item's block: its heading ("LABEL: N changes", "LABEL: up to date", or
// "LABEL: failed (ERROR 0x...)" for any result but S_OK, as zurreg reports it);
// for a script that failed, where it stopped ("  SCRIPT.rgs:LINE:COLUMN:
// EXPECTED"); then a line per change. A failed item lists the changes it
// leaves behind too, as zurreg would leave them.
std::u16string ItemPlan(const RegistrationItem& item, HRESULT result, const ScriptFailure& failure,
                        std::span<const KeyChange> changes);

struct PlanCounts {
  int upToDate = 0;
  int wouldChange = 0;
  int failed = 0;
};

// "27 up to date, 3 would change, 1 failed" and a line end.
std::u16string SummaryLine(const PlanCounts& counts);
