// Builds and sorts an entry tree of 1,000,000 entries in 1,000 folders, the shape of
// a large CD image, and reports the time and the heap bytes each entry costs.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <string>

#include "image/vel_DiskImageFile.h"

namespace {

// Three benchmarks share one tree builder: building, sorting and looking up by path. The first two
// make a new tree in every iteration and free it with the clock stopped, while the lookup builds
// and sorts a single tree ahead of its loop. Names come from a fixed formula, so the lookup can
// compute the path of an entry that exists.
constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 999;  // with the folders themselves: 1,000,000 entries

// Scatters the names so that creation order is not sorted order: 12 gives file95028_12.dat, but 13
// gives file2944_13.dat.
std::u16string Name(const char* prefix, int i) {
  const std::string s = prefix + std::to_string((i * 7919) % 100003) + "_" + std::to_string(i) + ".dat";
  return std::u16string(s.begin(), s.end());
}

std::unique_ptr<vel::velDiskImageFile> BuildTree() {
  auto root = std::make_unique<vel::velDiskImageFile>();
  root->Attributes = vel::AttrFolder;
  for (int f = 0; f < kFolders; ++f) {
    auto folder = std::make_unique<vel::velDiskImageFile>();
    folder->Name = Name("folder", f);
    folder->SetShortName("FOLDER~1");
    folder->Attributes = vel::AttrFolder;
    // Taken before AddChild, which gets folder by reference and may leave it empty.
    vel::velDiskImageFile* parent = folder.get();
    root->AddChild(folder);
    for (int i = 0; i < kFilesPerFolder; ++i) {
      auto file = std::make_unique<vel::velDiskImageFile>();
      file->Name = Name("file", i);
      file->SetShortName("FILE~1.DAT");
      file->Size = i;
      parent->AddChild(file);
    }
  }
  return root;
}

void BM_BuildTree(benchmark::State& state) {
  for (auto _ : state) {
    const std::size_t before = mallinfo2().uordblks;
    auto root = BuildTree();
    // Read while root is alive, so the difference is what the tree holds.
    const std::size_t after = mallinfo2().uordblks;
    state.counters["bytes_per_entry"] = double(after - before) / 1e6;
    state.PauseTiming();
    root.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BuildTree)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SortTree(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    // A sorted tree would be a different workload, so each iteration gets a fresh one, built off
    // the clock.
    auto root = BuildTree();
    state.ResumeTiming();
    root->SortTree();
    state.PauseTiming();
    root.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SortTree)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FindEntry(benchmark::State& state) {
  auto root = BuildTree();
  root->SortTree();
  int i = 0;
  for (auto _ : state) {
    const std::u16string path = Name("folder", i % kFolders) + u"\\" + Name("file", i % kFilesPerFolder);
    benchmark::DoNotOptimize(root->FindEntry(path));
    ++i;
  }
}
BENCHMARK(BM_FindEntry);

}  // namespace

BENCHMARK_MAIN();
