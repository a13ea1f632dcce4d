/*
 * Builds the exact standard output that tests compare a whole zurreg run with, by joining each
 * listed item name and one shared status into report lines that end in the closing prompt.
 */
#pragma once
// The 31 registration items as their report lines name them, in run order.

#include <string>

// The order matters as much as the spelling, because the report is compared as one string.
inline constexpr const char* kRegistrationItems[] = {
    "ZURShellExt_Core",
    "NativeDocument (UX.Document)",
    "NativeDocument (KD.Document.190)",
    "NativeDocument (TelvarDigitizer.Document)",
    "NativeFileType (zur)",
    "NativeFileType (qor80)",
    "NativeFileType (qor70)",
    "NativeFileType (qor60)",
    "NativeFileType (qor50)",
    "NativeFileType (qor)",
    "NativeFileType (wox)",
    "StitchFileType (arx)",
    "StitchFileType (pes)",
    "StitchFileType (pec)",
    "StitchFileType (emd)",
    "StitchFileType (gnc)",
    "StitchFileType (hus)",
    "StitchFileType (shv)",
    "StitchFileType (vp3)",
    "StitchFileType (vip)",
    "StitchFileType (sew)",
    "StitchFileType (exp)",
    "StitchFileType (pcs)",
    "StitchFileType (pcd)",
    "StitchFileType (pcq)",
    "StitchFileType (pcm)",
    "StitchFileType (csd)",
    "StitchFileType (xxx)",
    "StitchFileType (dst)",
    "StitchFileType (jef)",
    "StitchFileType (jpx)",
};

// The report a run prints when every item ends with `status`.
inline std::string ReportWithEveryItem(const std::string& status) {
  std::string report;
  for (const char* item : kRegistrationItems) {
    // With "successful" the first line becomes "Registered ZURShellExt_Core successful".
    report += std::string("Registered ") + item + " " + status + "\n";
  }
  // No newline follows the prompt, so output that ends in one does not match.
  return report + "Press Enter to finish...";
}
