// Throughput of variable expansion over generated scripts of 1 MB and 16 MB.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/script_generator.h"
#include "engine/reg_object.h"
#include "engine/script_parser.h"
#include "platform/memory.h"

namespace {

void BM_ExpandScript(benchmark::State& state) {
  const std::size_t megabytes = static_cast<std::size_t>(state.range(0));
  const std::u16string text = bench::Widen(bench::GenerateScriptOfSize(megabytes << 20, true));
  CRegObject registrar;
  registrar.DefineReplacement(u"DOCUMENT_CLASS", u"UX.Document");
  registrar.DefineReplacement(u"FILE_EXTENSION", u"zur");
  for (auto _ : state) {
    CScriptParser parser(&registrar);
    LPWSTR expanded = nullptr;
    if (parser.ExpandScript(text.c_str(), &expanded) != S_OK) {
      state.SkipWithError("ExpandScript failed");
      break;
    }
    benchmark::DoNotOptimize(expanded);
    platform::CoTaskMemFree(expanded);
  }
  // Script text in bytes as it is on disk: one byte per unit.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_ExpandScript)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
