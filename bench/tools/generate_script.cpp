// Writes a generated registration script to standard output, for
// bench/compare.sh: the registry script (rgs) or the same keys as registry
// editor text (reg).
//
//   generate_script rgs|reg KEYS PARENTS [scattered]   (scattered: key names out of order)
//   generate_script values COUNT    (one key with COUNT values)

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/script_generator.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "values") == 0) {
    const std::string text = bench::GenerateManyValuesScript(std::strtoull(argv[2], nullptr, 10));
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
  }
  const bool scattered = argc == 5 && std::strcmp(argv[4], "scattered") == 0;
  if ((argc != 4 && !scattered) ||
      (std::strcmp(argv[1], "rgs") != 0 && std::strcmp(argv[1], "reg") != 0)) {
    std::fprintf(stderr, "usage: %s rgs|reg KEYS PARENTS [scattered]\n", argv[0]);
    return 2;
  }
  bench::ScriptShape shape;
  shape.keys = std::strtoull(argv[2], nullptr, 10);
  shape.parents = std::strtoull(argv[3], nullptr, 10);
  shape.scattered = scattered;
  if (shape.keys == 0 || shape.parents == 0 || shape.parents > 1000) {
    std::fprintf(stderr, "KEYS must be at least 1 and PARENTS from 1 to 1000\n");
    return 2;
  }
  const std::string text = std::strcmp(argv[1], "rgs") == 0
                               ? bench::GenerateRegistryScript(shape)
                               : bench::GenerateRegistryEditorText(shape);
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
}
