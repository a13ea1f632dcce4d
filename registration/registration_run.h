#pragma once
// The registration run: 31 items in a fixed order, one report line each, then
// the prompt.

#include "common/types.h"

void RegisterCore();
void RegisterDocumentClass(LPCWSTR classIdentifier);
void RegisterNativeFileType(LPCWSTR extension, LPCWSTR classIdentifier);
void RegisterStitchFileType(LPCWSTR extension);

// Performs every item, prints the prompt, waits for one character of input and
// returns the exit status, which is always 0.
int RunRegistration();
