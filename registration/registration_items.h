#pragma once
// The 31 registration items: which script each runs, with which replacement
// variables, and what its report line names.

#include <span>

#include "common/types.h"

struct RegistrationItem {
  LPCWSTR scriptName;     // the script file's name without ".rgs", the first text of the report
  LPCWSTR fileExtension;  // FILE_EXTENSION, or null when the kind defines none
  LPCWSTR documentClass;  // DOCUMENT_CLASS, or null when the kind defines none
  LPCWSTR detail;         // the text in parentheses of the report line, or null for none
};

constexpr RegistrationItem CoreItem() { return {u"ZURShellExt_Core", nullptr, nullptr, nullptr}; }

constexpr RegistrationItem DocumentClassItem(LPCWSTR classIdentifier) {
  return {u"NativeDocument", nullptr, classIdentifier, classIdentifier};
}

// The report names the extension, not the class it is bound to.
constexpr RegistrationItem NativeFileTypeItem(LPCWSTR extension, LPCWSTR classIdentifier) {
  return {u"NativeFileType", extension, classIdentifier, extension};
}

constexpr RegistrationItem StitchFileTypeItem(LPCWSTR extension) {
  return {u"StitchFileType", extension, nullptr, extension};
}

// Every item in the order of registration: the core, the document classes, the
// native file types bound to them, then the stitch file types. Unregistration
// walks it backwards, so nothing is taken back before what refers to it.
std::span<const RegistrationItem> RegistrationSequence();
