// Throughput of the tokenizer over generated, already expanded scripts of
// 1 MB and 16 MB: every token read into the run's token buffer.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "bench/script_generator.h"
#include "engine/reg_object.h"
#include "engine/script_parser.h"

namespace {

// Every token of `text` read into the run's token buffer.
void ReadAllTokens(benchmark::State& state, const std::u16string& text) {
  CRegObject registrar;
  WCHAR token[kTokenBufferUnits];
  std::int64_t tokens = 0;
  for (auto _ : state) {
    CScriptParser parser(&registrar);
    parser.SetCursor(text.c_str());
    while (parser.ReadToken(token) == S_OK) ++tokens;
    benchmark::DoNotOptimize(token);
    if (parser.Cursor() != text.c_str() + text.size()) {
      state.SkipWithError("a token failed before the end of the script");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["tokens"] =
      benchmark::Counter(static_cast<double>(tokens) / static_cast<double>(state.iterations()));
}

void BM_ReadTokens(benchmark::State& state) {
  const std::size_t megabytes = static_cast<std::size_t>(state.range(0));
  // Without references: this is the text the tokenizer reads after expansion.
  ReadAllTokens(state, bench::Widen(bench::GenerateScriptOfSize(megabytes << 20, false)));
}

// The same script with every 'e' accented, so that most tokens hold a unit
// above ASCII and are read by character steps from there.
void BM_ReadAccentedTokens(benchmark::State& state) {
  std::u16string text = bench::Widen(bench::GenerateScriptOfSize(1 << 20, false));
  std::replace(text.begin(), text.end(), u'e', u'\u00E9');
  ReadAllTokens(state, text);
}

BENCHMARK(BM_ReadTokens)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAccentedTokens)->Unit(benchmark::kMillisecond);

}  // namespace
