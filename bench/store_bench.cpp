// The stand-in registry at scale: 100,000 sibling keys created, enumerated and
// deleted through CRegistryKey and the registry functions, and stores of
// 100,000 and 1,000,000 keys written to text, read back, and written back and
// loaded through the store file. Times per key should stay flat as the count
// grows tenfold; a quadratic step shows as a tenfold rise.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/posix/registry_store_file.h"
#include "platform/registry.h"
#include "support/registry_testing.h"
#include "registry/registry_key.h"

namespace {

using namespace platform;
namespace hooks = platform::registry_testing;
constexpr REGSAM kReadWrite = KEY_READ | KEY_WRITE;

std::u16string KeyName(std::int64_t index) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "Key%07lld", static_cast<long long>(index));
  return std::u16string(digits, digits + std::char_traits<char>::length(digits));
}

// HKEY_CURRENT_USER\Siblings with `count` child keys, each holding one value.
void MakeSiblings(std::int64_t count) {
  CRegistryKey parent;
  parent.CreateKey(HKEY_CURRENT_USER, u"Siblings", nullptr, 0, kReadWrite, nullptr, nullptr);
  CRegistryKey child;
  for (std::int64_t i = 0; i < count; ++i) {
    child.CreateKey(parent.Handle(), KeyName(i).c_str(), nullptr, 0, kReadWrite, nullptr, nullptr);
    child.WriteString(u"name", u"value", REG_SZ);
  }
}

void SetKeysProcessed(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CreateSiblingKeys(benchmark::State& state) {
  hooks::UseInMemoryStore();
  for (auto _ : state) {
    state.PauseTiming();
    hooks::ResetStore();
    state.ResumeTiming();
    MakeSiblings(state.range(0));
  }
  SetKeysProcessed(state);
}

void BM_EnumerateSiblingKeys(benchmark::State& state) {
  hooks::UseInMemoryStore();
  hooks::ResetStore();
  MakeSiblings(state.range(0));
  CRegistryKey parent;
  parent.OpenKey(HKEY_CURRENT_USER, u"Siblings", KEY_READ);
  WCHAR name[256];
  for (auto _ : state) {
    for (DWORD index = 0;; ++index) {
      DWORD length = 256;
      if (RegEnumKeyExW(parent.Handle(), index, name, &length, nullptr, nullptr, nullptr,
                        nullptr) != ERROR_SUCCESS) {
        break;
      }
      benchmark::DoNotOptimize(name);
    }
  }
  SetKeysProcessed(state);
}

// DeleteKeyTree: each sibling found at index 0 of the enumeration, then deleted.
void BM_DeleteSiblingKeyTree(benchmark::State& state) {
  hooks::UseInMemoryStore();
  for (auto _ : state) {
    state.PauseTiming();
    hooks::ResetStore();
    MakeSiblings(state.range(0));
    state.ResumeTiming();
    CRegistryKey root;
    root.BorrowHandle(HKEY_CURRENT_USER);
    if (root.DeleteKeyTree(u"Siblings") != ERROR_SUCCESS) state.SkipWithError("delete failed");
    root.DropHandle();
  }
  SetKeysProcessed(state);
}

// Each sibling found at the last index of the enumeration, then deleted.
void BM_DeleteSiblingKeysFromTheBack(benchmark::State& state) {
  hooks::UseInMemoryStore();
  WCHAR name[256];
  for (auto _ : state) {
    state.PauseTiming();
    hooks::ResetStore();
    MakeSiblings(state.range(0));
    state.ResumeTiming();
    CRegistryKey parent;
    parent.OpenKey(HKEY_CURRENT_USER, u"Siblings", kReadWrite);
    for (std::int64_t left = state.range(0); left > 0; --left) {
      DWORD length = 256;
      if (RegEnumKeyExW(parent.Handle(), static_cast<DWORD>(left - 1), name, &length, nullptr,
                        nullptr, nullptr, nullptr) != ERROR_SUCCESS ||
          RegDeleteKeyW(parent.Handle(), name) != ERROR_SUCCESS) {
        state.SkipWithError("delete failed");
        break;
      }
    }
  }
  SetKeysProcessed(state);
}

// One key's values, each found at the first or the last index of the
// enumeration and then deleted, as a caller empties a key.
void BM_DeleteValuesByIndex(benchmark::State& state) {
  const bool fromTheBack = state.range(1) != 0;
  hooks::UseInMemoryStore();
  WCHAR name[256];
  for (auto _ : state) {
    state.PauseTiming();
    hooks::ResetStore();
    CRegistryKey key;
    key.CreateKey(HKEY_CURRENT_USER, u"Values", nullptr, 0, kReadWrite, nullptr, nullptr);
    for (std::int64_t i = 0; i < state.range(0); ++i)
      key.WriteString(KeyName(i).c_str(), u"x", REG_SZ);
    state.ResumeTiming();
    for (std::int64_t left = state.range(0); left > 0; --left) {
      DWORD length = 256;
      const DWORD index = fromTheBack ? static_cast<DWORD>(left - 1) : 0;
      if (RegEnumValueW(key.Handle(), index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
              ERROR_SUCCESS ||
          RegDeleteValueW(key.Handle(), name) != ERROR_SUCCESS) {
        state.SkipWithError("delete failed");
        break;
      }
    }
  }
  SetKeysProcessed(state);
}

// One key's values enumerated from the last index down, after one value in
// the middle was deleted.
void BM_EnumerateValuesBackwards(benchmark::State& state) {
  hooks::UseInMemoryStore();
  hooks::ResetStore();
  CRegistryKey key;
  key.CreateKey(HKEY_CURRENT_USER, u"Values", nullptr, 0, kReadWrite, nullptr, nullptr);
  for (std::int64_t i = 0; i < state.range(0); ++i)
    key.WriteString(KeyName(i).c_str(), u"x", REG_SZ);
  RegDeleteValueW(key.Handle(), KeyName(state.range(0) / 2).c_str());
  WCHAR name[256];
  for (auto _ : state) {
    for (DWORD index = static_cast<DWORD>(state.range(0) - 1); index-- > 0;) {
      DWORD length = 256;
      if (RegEnumValueW(key.Handle(), index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS) {
        state.SkipWithError("enumeration failed");
        break;
      }
      benchmark::DoNotOptimize(name);
    }
  }
  SetKeysProcessed(state);
}

BENCHMARK(BM_CreateSiblingKeys)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnumerateSiblingKeys)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteSiblingKeyTree)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteSiblingKeysFromTheBack)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnumerateValuesBackwards)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteValuesByIndex)
    ->ArgsProduct({{10000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// A store shaped like registrations: groups of 10 keys below 1 in 10 parents.
stand_in::KeyTree MakeStoreTree(std::int64_t count) {
  stand_in::KeyTree tree;
  stand_in::KeyNode& classes = tree.Root(0);
  stand_in::KeyNode* group = nullptr;
  const std::u16string text = u"C:\\Program Files\\Design\\handler.dll";
  for (std::int64_t i = 0; i < count; ++i) {
    if (i % 10 == 0) {
      group = &tree.AddSubKey(classes, KeyName(i));
      continue;
    }
    stand_in::KeyNode& key = tree.AddSubKey(*group, KeyName(i));
    tree.SetValue(key, u"", REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                  (text.size() + 1) * 2);
    const DWORD flags = static_cast<DWORD>(i);
    tree.SetValue(key, u"Flags", REG_DWORD, reinterpret_cast<const BYTE*>(&flags), 4);
  }
  return tree;
}

void BM_WriteStoreText(benchmark::State& state) {
  const stand_in::KeyTree tree = MakeStoreTree(state.range(0));
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = stand_in::WriteStoreText(tree);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  SetKeysProcessed(state);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

// As a write-back hands the text on: in pieces of the writer's buffer, to a
// sink that only counts them, so that the figure is the formatting alone.
void BM_WriteStoreTextInPieces(benchmark::State& state) {
  const stand_in::KeyTree tree = MakeStoreTree(state.range(0));
  std::size_t bytes = 0;
  const stand_in::StoreTextSink count = [&bytes](const char* text, std::size_t size) {
    benchmark::DoNotOptimize(text);
    bytes += size;
    return 0;
  };
  for (auto _ : state) {
    bytes = 0;
    stand_in::WriteStoreText(tree, count);
  }
  SetKeysProcessed(state);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

void BM_ReadStoreText(benchmark::State& state) {
  const std::string text = stand_in::WriteStoreText(MakeStoreTree(state.range(0)));
  for (auto _ : state) {
    auto tree = std::make_unique<stand_in::KeyTree>();
    if (!stand_in::ReadStoreText(text, *tree)) state.SkipWithError("cannot read");
    benchmark::DoNotOptimize(tree.get());
    state.PauseTiming();  // a process never frees its tree
    tree.reset();
    state.ResumeTiming();
  }
  SetKeysProcessed(state);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

BENCHMARK(BM_WriteStoreText)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteStoreTextInPieces)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadStoreText)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Through the store file as the tool uses it: a store of N keys in a
// temporary folder, loaded by the first call of a session and written back at
// its end.
class StoreFileScope {
 public:
  explicit StoreFileScope(std::int64_t count) {
    char pattern[] = "/tmp/zurreg-bench-XXXXXX";
    folder = mkdtemp(pattern);
    path = folder + "/registry.reg";
    setenv("ZURREG_STORE", path.c_str(), 1);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    const std::string text = stand_in::WriteStoreText(MakeStoreTree(count));
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    hooks::UseFileStore();
  }
  ~StoreFileScope() {
    hooks::UseInMemoryStore();
    unsetenv("ZURREG_STORE");
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

 private:
  std::string folder;
  std::string path;
};

void BM_LoadStoreFile(benchmark::State& state) {
  StoreFileScope scope(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    // Forget what was read: a new process starts with an empty tree.
    hooks::UseInMemoryStore();
    hooks::UseFileStore();
    state.ResumeTiming();
    DWORD subKeys = 0;
    RegQueryInfoKeyW(HKEY_CLASSES_ROOT, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                     nullptr, nullptr, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(subKeys);
  }
  SetKeysProcessed(state);
}

void BM_WriteBackStoreFile(benchmark::State& state) {
  StoreFileScope scope(state.range(0));
  DWORD counter = 0;
  for (auto _ : state) {
    ++counter;
    if (RegSetValueExW(HKEY_CURRENT_USER, u"counter", 0, REG_DWORD,
                       reinterpret_cast<const BYTE*>(&counter), 4) != ERROR_SUCCESS) {
      state.SkipWithError("write failed");
    }
    EndRegistrySession();
  }
  SetKeysProcessed(state);
}

BENCHMARK(BM_LoadStoreFile)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteBackStoreFile)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
