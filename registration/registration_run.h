#pragma once
// The registration run that both programs share: every item in the direction's
// order, one report line each, then the prompt. zurcheck performs the same items
// in the same order through the same routine.

#include <optional>
#include <vector>

#include "common/hresult.h"
#include "engine/script_failure.h"
#include "registration/registration_items.h"
#include "registration/run_direction.h"
#include "registry/journal/journal_restore.h"

// Every item, in the order in which a run in the direction performs them:
// registering in the order of RegistrationSequence, unregistering in the reverse order.
std::vector<RegistrationItem> ItemsInRunOrder(RunDirection direction);

// Runs the item's script in the direction's mode on a registrar of its own that
// holds the item's variables, and returns the script's result; where a script
// that failed stopped goes to `failure` when one is given.
HRESULT RunItemScript(const RegistrationItem& item, RunDirection direction,
                      ScriptFailure* failure = nullptr);

// RunItemScript, then the item's report line; a registration's changes are
// journaled under the item's label.
void PerformItem(const RegistrationItem& item, RunDirection direction);

// The journal of zurreg's changes, read; none where there is none (or where it
// cannot be read: then the scripts' remove mode meets the same failure).
std::optional<JournalRestore> FindJournal();

// Gives back what the item changed, as the journal recorded it.
HRESULT GiveBackItem(const RegistrationItem& item, JournalRestore& journal);

// Performs every item in the direction's order; then prints the prompt, waits
// for one character of input and returns the exit status, which is always 0.
int RunRegistration(RunDirection direction);
