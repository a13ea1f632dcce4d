#pragma once
// Registration scripts of any size, for the benchmarks and bench/compare.sh:
// the same keys and values written as a registry script and as registry editor
// text, so that zurreg and another tool can be given the same work.
//
// Every key sits below HKLM\SOFTWARE\ZurBench, either directly or spread over
// numbered parent keys, and carries a default value, a named string, a number
// and one nested sub-key with a default value of its own.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <string>
#include <string_view>

namespace bench {

struct ScriptShape {
  std::size_t keys = 1000;
  // Keys are spread in equal runs over this many parent keys; 1 puts them all
  // directly below ZurBench.
  std::size_t parents = 1;
  // Keys in an order other than their names' order, so that a store that
  // keeps siblings sorted must insert in the middle.
  bool scattered = false;
  // Default values refer to the variables DOCUMENT_CLASS and FILE_EXTENSION
  // (and hold a doubled percent sign), so that expansion has work to do.
  bool variableReferences = false;
};

inline constexpr std::string_view kBenchKeyPath = "HKEY_LOCAL_MACHINE\\SOFTWARE\\ZurBench";
inline constexpr std::string_view kDocumentClassValue = "UX.Document";
inline constexpr std::string_view kFileExtensionValue = "zur";

namespace detail {

// A multiplier with no factor in common with the key count, so that
// index * multiplier mod keys visits every index once.
inline std::size_t ScatterMultiplier(std::size_t keys) {
  std::size_t multiplier = 7919;
  while (std::gcd(multiplier, keys) != 1) multiplier += 2;
  return multiplier;
}

inline void AppendNumber(std::string& out, const char* format, std::size_t value) {
  char text[32];
  const int length =
      std::snprintf(text, sizeof text, format, static_cast<unsigned long long>(value));
  out.append(text, static_cast<std::size_t>(length));
}

// Calls visit(parentIndex, keyNumber) for every key in script order, and
// startParent(parentIndex) before the first key of each parent.
template <typename StartParent, typename Visit>
void ForEachKey(const ScriptShape& shape, StartParent startParent, Visit visit) {
  const std::size_t parents = shape.parents == 0 ? 1 : shape.parents;
  const std::size_t multiplier = ScatterMultiplier(shape.keys);
  std::size_t index = 0;
  for (std::size_t parent = 0; parent < parents; ++parent) {
    const std::size_t end = shape.keys * (parent + 1) / parents;
    startParent(parent);
    for (; index < end; ++index) {
      const std::size_t number =
          shape.scattered ? (index * multiplier) % shape.keys + 1 : index + 1;
      visit(parent, number);
    }
  }
}

inline bool HasParentKeys(const ScriptShape& shape) { return shape.parents > 1; }

}  // namespace detail

// The registry script: one HKLM root block.
inline std::string GenerateRegistryScript(const ScriptShape& shape) {
  using detail::AppendNumber;
  const bool parentKeys = detail::HasParentKeys(shape);
  const std::string indent = parentKeys ? "\t\t\t\t" : "\t\t\t";
  std::string out;
  out.reserve(shape.keys * (shape.variableReferences ? 140 : 110) + 256 * 16 + 64);
  out += "HKLM\n{\n\tNoRemove SOFTWARE\n\t{\n\t\tZurBench\n\t\t{\n";
  bool parentOpen = false;
  detail::ForEachKey(
      shape,
      [&](std::size_t parent) {
        if (!parentKeys) return;
        if (parentOpen) out += "\t\t\t}\n";
        AppendNumber(out, "\t\t\tP%03llu\n\t\t\t{\n", parent);
        parentOpen = true;
      },
      [&](std::size_t, std::size_t number) {
        out += indent;
        AppendNumber(out, "K%07llu = s '", number);
        if (shape.variableReferences) out += "%DOCUMENT_CLASS% 100%% .%FILE_EXTENSION% ";
        AppendNumber(out, "Key %llu'\n", number);
        out += indent;
        out += "{\n";
        out += indent;
        AppendNumber(out, "\tval Name = s 'Value %llu'\n", number);
        out += indent;
        AppendNumber(out, "\tval Number = d %llu\n", number);
        out += indent;
        AppendNumber(out, "\tSub = s 'Sub %llu'\n", number);
        out += indent;
        out += "}\n";
      });
  if (parentOpen) out += "\t\t\t}\n";
  out += "\t\t}\n\t}\n}\n";
  return out;
}

// One key, HKLM\SOFTWARE\ZurValues, with `values` named strings in one block:
// the cost of a key's values, against the same number of keys.
inline std::string GenerateManyValuesScript(std::size_t values) {
  std::string out;
  out.reserve(values * 24 + 64);
  out += "HKLM\n{\n\tNoRemove SOFTWARE\n\t{\n\t\tZurValues\n\t\t{\n";
  for (std::size_t number = 1; number <= values; ++number) {
    detail::AppendNumber(out, "\t\t\tval v%llu = s 'x'\n", number);
  }
  out += "\t\t}\n\t}\n}\n";
  return out;
}

// The same keys and values as registry editor text (version 5.00, UTF-8),
// every parent before its children, as the expanded script would write them.
inline std::string GenerateRegistryEditorText(const ScriptShape& shape) {
  using detail::AppendNumber;
  const bool parentKeys = detail::HasParentKeys(shape);
  std::string out;
  out.reserve(shape.keys * 200 + 256 * 64 + 128);
  out += "Windows Registry Editor Version 5.00\n\n[";
  out += kBenchKeyPath;
  out += "]\n\n";
  std::string parentPath(kBenchKeyPath);
  detail::ForEachKey(
      shape,
      [&](std::size_t parent) {
        if (!parentKeys) return;
        parentPath = kBenchKeyPath;
        AppendNumber(parentPath, "\\P%03llu", parent);
        out += "[" + parentPath + "]\n\n";
      },
      [&](std::size_t, std::size_t number) {
        out += "[" + parentPath;
        AppendNumber(out, "\\K%07llu]\n@=\"", number);
        if (shape.variableReferences) {
          out += kDocumentClassValue;
          out += " 100% .";
          out += kFileExtensionValue;
          out += " ";
        }
        AppendNumber(out, "Key %llu\"\n", number);
        AppendNumber(out, "\"Name\"=\"Value %llu\"\n", number);
        AppendNumber(out, "\"Number\"=dword:%08llx\n\n", number & 0xFFFFFFFFu);
        out += "[" + parentPath;
        AppendNumber(out, "\\K%07llu\\Sub]\n", number);
        AppendNumber(out, "@=\"Sub %llu\"\n\n", number);
      });
  return out;
}

// A script of about `bytes` bytes (never less).
inline std::string GenerateScriptOfSize(std::size_t bytes, bool variableReferences) {
  ScriptShape probe{
      .keys = 1000, .parents = 1, .scattered = false, .variableReferences = variableReferences};
  const std::size_t perThousand = GenerateRegistryScript(probe).size();
  ScriptShape shape = probe;
  shape.keys = bytes * 1000 / perThousand + 1;
  std::string script = GenerateRegistryScript(shape);
  while (script.size() < bytes) {
    shape.keys += shape.keys / 100 + 1;
    script = GenerateRegistryScript(shape);
  }
  return script;
}

// The script text as the engine takes it: ASCII widened to UTF-16.
inline std::u16string Widen(std::string_view text) {
  std::u16string wide(text.size(), u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    wide[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
  }
  return wide;
}

}  // namespace bench
