#pragma once
// The 31 registration items as the tests name them: the arguments of each
// kind, and the items as their report lines name them, in registration order.

#include <iterator>
#include <string>

struct NativeType {
  const char* extension;
  const char* documentClass;
};

inline constexpr const char* kDocumentClasses[] = {"UX.Document", "KD.Document.190",
                                                   "TelvarDigitizer.Document"};

inline constexpr NativeType kNativeTypes[] = {
    {"zur", "UX.Document"},
    {"qor80", "KD.Document.190"},
    {"qor70", "KD.Document.190"},
    {"qor60", "KD.Document.190"},
    {"qor50", "KD.Document.190"},
    {"qor", "KD.Document.190"},
    {"wox", "TelvarDigitizer.Document"},
};

inline constexpr const char* kStitchExtensions[] = {"arx", "pes", "pec", "emd", "gnc", "hus", "shv",
                                                    "vp3", "vip", "sew", "exp", "pcs", "pcd", "pcq",
                                                    "pcm", "csd", "xxx", "dst", "jef", "jpx"};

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

// The report a zurreg run prints when every item ends with `status`.
inline std::string ReportWithEveryItem(const std::string& status) {
  std::string report;
  for (const char* item : kRegistrationItems) {
    report += std::string("Registered ") + item + " " + status + "\n";
  }
  return report + "Press Enter to finish...";
}

// The report a zurunreg run prints when every item ends with `status`: the
// items in reverse order.
inline std::string UnregistrationReportWithEveryItem(const std::string& status) {
  std::string report;
  for (auto item = std::rbegin(kRegistrationItems); item != std::rend(kRegistrationItems); ++item) {
    report += std::string("Unregistered ") + *item + " " + status + "\n";
  }
  return report + "Press Enter to finish...";
}
