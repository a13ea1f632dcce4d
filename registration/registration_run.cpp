#include "registration/registration_run.h"

#include <string>

#include "engine/reg_object.h"
#include "platform/console.h"
#include "platform/registry.h"
#include "registration/report_line.h"
#include "registration/script_file.h"

namespace {

constexpr LPCWSTR kCoreScript = u"ZURShellExt_Core";
constexpr LPCWSTR kDocumentClassScript = u"NativeDocument";
constexpr LPCWSTR kNativeFileTypeScript = u"NativeFileType";
constexpr LPCWSTR kStitchFileTypeScript = u"StitchFileType";

constexpr LPCWSTR kDocumentClassVariable = u"DOCUMENT_CLASS";
constexpr LPCWSTR kFileExtensionVariable = u"FILE_EXTENSION";

void Write(const std::u16string& text) { platform::WriteStandardOutput(text.data(), text.size()); }

// Only the script's result decides the report. A variable that could not be
// defined surfaces when the script refers to it.
void RunItem(CRegObject& registrar, LPCWSTR scriptName, LPCWSTR detail) {
  const HRESULT result = RunScriptFromCurrentDirectory(&registrar, scriptName);
  Write(ReportLine(scriptName, detail, result));
}

}  // namespace

void RegisterCore() {
  CRegObject registrar;
  RunItem(registrar, kCoreScript, nullptr);
}

void RegisterDocumentClass(LPCWSTR classIdentifier) {
  CRegObject registrar;
  registrar.DefineReplacement(kDocumentClassVariable, classIdentifier);
  RunItem(registrar, kDocumentClassScript, classIdentifier);
}

void RegisterNativeFileType(LPCWSTR extension, LPCWSTR classIdentifier) {
  CRegObject registrar;
  registrar.DefineReplacement(kFileExtensionVariable, extension);
  registrar.DefineReplacement(kDocumentClassVariable, classIdentifier);
  RunItem(registrar, kNativeFileTypeScript, extension);
}

void RegisterStitchFileType(LPCWSTR extension) {
  CRegObject registrar;
  registrar.DefineReplacement(kFileExtensionVariable, extension);
  RunItem(registrar, kStitchFileTypeScript, extension);
}

int RunRegistration() {
  RegisterCore();

  RegisterDocumentClass(u"UX.Document");
  RegisterDocumentClass(u"KD.Document.190");
  RegisterDocumentClass(u"TelvarDigitizer.Document");

  RegisterNativeFileType(u"zur", u"UX.Document");
  RegisterNativeFileType(u"qor80", u"KD.Document.190");
  RegisterNativeFileType(u"qor70", u"KD.Document.190");
  RegisterNativeFileType(u"qor60", u"KD.Document.190");
  RegisterNativeFileType(u"qor50", u"KD.Document.190");
  RegisterNativeFileType(u"qor", u"KD.Document.190");
  RegisterNativeFileType(u"wox", u"TelvarDigitizer.Document");

  for (LPCWSTR extension :
       {u"arx", u"pes", u"pec", u"emd", u"gnc", u"hus", u"shv", u"vp3", u"vip", u"sew",
        u"exp", u"pcs", u"pcd", u"pcq", u"pcm", u"csd", u"xxx", u"dst", u"jef", u"jpx"}) {
    RegisterStitchFileType(extension);
  }

  // Before the prompt, so that no other run waits for the store while this one waits for a key.
  platform::EndRegistrySession();
  Write(u"Press Enter to finish...");
  platform::ReadOneInputCharacter();
  return 0;
}
