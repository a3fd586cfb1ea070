// Micro-benchmarks of the three hot paths of a run: decoding one hourly file,
// adding one weighted day into the index, and formatting the result file.
#include <benchmark/benchmark.h>

#include <random>
#include <sstream>
#include <vector>

#include "core/console.h"
#include "core/file_system.h"
#include "core/grid.h"
#include "index/accumulate_index.h"
#include "output/result_file.h"
#include "radar/radar_file.h"

namespace tarnwick {
namespace {

std::vector<uint8_t> RandomCells(double wet_share) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<uint8_t> bytes(kCellBytes);
  for (size_t n = 0; n < kCellCount; ++n) {
    const uint16_t word = unit(rng) < 0.05 ? 0x29C4
                          : unit(rng) < wet_share ? static_cast<uint16_t>(rng() % 300) : 0;
    bytes[2 * n] = static_cast<uint8_t>(word);
    bytes[2 * n + 1] = static_cast<uint8_t>(word >> 8);
  }
  return bytes;
}

void BM_DecodeHourlyFile(benchmark::State& state) {
  const std::vector<uint8_t> bytes = RandomCells(0.3);
  DaySum sum;
  for (auto _ : state) {
    AddCellWords(bytes.data(), kCellCount, sum.data());
    benchmark::DoNotOptimize(sum.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kCellBytes);
}
BENCHMARK(BM_DecodeHourlyFile);

void BM_AddWeightedDay(benchmark::State& state) {
  const double wet = state.range(0) / 100.0;
  const std::vector<uint8_t> bytes = RandomCells(wet);
  DaySum sum;
  AddCellWords(bytes.data(), kCellCount, sum.data());
  IndexGrid index;
  WorkerPool pool(1);
  for (auto _ : state) {
    AddWeightedDay(0.9L, sum, index, pool);
    benchmark::DoNotOptimize(index.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCellCount);
}
BENCHMARK(BM_AddWeightedDay)->Arg(10)->Arg(50)->Arg(100);

// Result text into memory, to time the formatting alone.
class NullOutput : public OutputFile {
 public:
  void Append(const char*, size_t size) override { bytes += size; }
  void Commit() override {}
  size_t bytes = 0;
};
class NullFileSystem : public FileSystem {
 public:
  bool FileExists(const std::string&) override { return false; }
  std::unique_ptr<InputFile> OpenRead(const std::string&) override { return nullptr; }
  std::unique_ptr<OutputFile> CreateResult(const std::string&) override {
    return std::make_unique<NullOutput>();
  }
};

void BM_WriteResultFile(benchmark::State& state) {
  IndexGrid index;
  std::mt19937 rng(9);
  for (size_t n = 0; n < kCellCount; ++n) index[n] = (rng() % 100 < 40) ? rng() % 20000 / 3.0 : 0.0;
  NullFileSystem fs;
  std::istringstream in;
  std::ostringstream out;
  Charset charset;
  Console console(in, out, charset);
  for (auto _ : state) {
    WriteResultFile(fs, console, "", 42522, 42522, 30, index);
    out.str("");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCellCount);
}
BENCHMARK(BM_WriteResultFile);

}  // namespace
}  // namespace tarnwick

BENCHMARK_MAIN();
