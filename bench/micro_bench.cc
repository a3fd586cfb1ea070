// Micro-benchmarks of the hot paths of a run: decoding one hourly file,
// reading an HDF5 hour, adding one weighted day into the index, formatting
// the result file and encoding its quick-look picture.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "core/grid.h"
#include "core/memory_file.h"
#include "index/day_walk.h"
#include "output/quick_look.h"
#include "output/result_file.h"
#include "radar/formats/hourly_reader.h"
#include "radar/formats/odim_hour.h"
#include "tests/fake_file_system.h"
#include "tools/odim_writer.h"

namespace tarnwick {
namespace {

// Cell words of an hourly file: rain in patches of 32 x 32 cells covering
// about `wet_share` of the grid, as showers do, and a few no-data cells.
std::vector<uint8_t> ShowerCells(double wet_share) {
  std::mt19937 rng(5);
  std::vector<uint8_t> bytes(2 * kCellCount);
  for (size_t n = 0; n < kCellCount; ++n) {
    const size_t x = n % kGridSize / 32, y = n / kGridSize / 32;
    const bool wet = (x * 7919 + y * 104729) % 1000 < wet_share * 1000;
    const uint16_t word = rng() % 100 == 0 ? 0x29C4 : wet ? static_cast<uint16_t>(1 + rng() % 300) : 0;
    bytes[2 * n] = static_cast<uint8_t>(word);
    bytes[2 * n + 1] = static_cast<uint8_t>(word >> 8);
  }
  return bytes;
}

// One hourly file held in memory, read through the program's reader: the
// copy that stands for the page cache, the header search and the decoding.
void BM_DecodeHourlyFile(benchmark::State& state) {
  std::vector<uint8_t> bytes = ShowerCells(0.3);
  const std::string header = "RW030950100000814BY1620130VS 3SW   2.13.1PR E-01INT  60\x03";
  bytes.insert(bytes.begin(), header.begin(), header.end());
  WorkerPool pool(1);
  HourlyReader reader(pool, GridKind::kGrid900x900);
  DaySum sum;
  std::vector<OpenedHourlyFile> files(1);
  files[0].file = std::make_unique<MemoryInputFile>(bytes);
  files[0].cells_offset = header.size();
  for (auto _ : state) {
    benchmark::DoNotOptimize(reader.AddFiles(files, sum));
    benchmark::DoNotOptimize(sum.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * kCellCount);
}
BENCHMARK(BM_DecodeHourlyFile);

// An HDF5 hour in the weather service's layout, 30 % of it wet: the libhdf5
// step, which libhdf5 runs one call at a time for the whole process (opening
// the file from memory, checking its attributes, taking the raw chunk), and
// the decoding outside it (the chunk inflated with libdeflate).
std::vector<uint8_t> OdimShowerHour() {
  std::mt19937 rng(5);
  std::vector<uint16_t> values(kOdimCells);
  for (size_t n = 0; n < values.size(); ++n) {
    const size_t x = n % 1100 / 32, y = n / 1100 / 32;
    values[n] = (x * 7919 + y * 104729) % 1000 < 300 ? static_cast<uint16_t>(1 + rng() % 300) : 0;
  }
  return OdimHourBytes(values);
}

void BM_ReadOdimHour(benchmark::State& state) {
  const std::vector<uint8_t> bytes = OdimShowerHour();
  for (auto _ : state) benchmark::DoNotOptimize(ReadOdimHour(bytes, "hour.hdf5"));
}
BENCHMARK(BM_ReadOdimHour)->Unit(benchmark::kMicrosecond);

void BM_DecodeOdimValues(benchmark::State& state) {
  const std::vector<uint8_t> bytes = OdimShowerHour();  // the chunk lies in them
  const OdimHour hour = ReadOdimHour(bytes, "hour.hdf5");
  std::vector<uint16_t> values(kOdimCells);
  for (auto _ : state) {
    DecodeOdimValues(hour, "hour.hdf5", values.data());
    benchmark::DoNotOptimize(values.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * kOdimCells);
}
BENCHMARK(BM_DecodeOdimValues)->Unit(benchmark::kMicrosecond);

void BM_AddWeightedDay(benchmark::State& state) {
  const double wet = state.range(0) / 100.0;
  WorkerPool pool(1);
  HourlyReader reader(pool, GridKind::kGrid900x900);
  DaySum sum;
  std::vector<OpenedHourlyFile> files(1);
  files[0].file = std::make_unique<MemoryInputFile>(ShowerCells(wet));
  reader.AddFiles(files, sum);
  IndexGrid index;
  for (auto _ : state) {
    ForEachPiece(pool, index.size(), [&](size_t first, size_t last) {
      AddWeightedCells(0.9L, sum.data(), index.data(), first, last);
    });
    benchmark::DoNotOptimize(index.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCellCount);
}
BENCHMARK(BM_AddWeightedDay)->Arg(10)->Arg(50)->Arg(100);

void BM_WriteResultFile(benchmark::State& state) {
  IndexGrid index;
  std::mt19937 rng(9);
  for (size_t n = 0; n < kCellCount; ++n) index[n] = (rng() % 100 < 40) ? rng() % 20000 / 3.0 : 0.0;
  FakeFileSystem fs;
  WorkerPool pool(1);
  for (auto _ : state) WriteResultFile(fs, "VorRegIdx_160601_30.asc", GridKind::kGrid900x900, index, pool);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCellCount);
}
BENCHMARK(BM_WriteResultFile);

// An index field as the picture sees one: broad rain bands that vary from
// cell to cell, within a round area of radar cover, -1 outside it.
std::vector<double> IndexField(GridShape shape) {
  std::mt19937 rng(3);
  std::vector<double> values(shape.Cells());
  for (int y = 1; y <= shape.rows; ++y) {
    for (int x = 1; x <= shape.cols; ++x) {
      const double u = 2.0 * x / shape.cols - 1, v = 2.0 * y / shape.rows - 1;
      const double band =
          std::exp(-8 * (u - 0.5 * v) * (u - 0.5 * v)) + 0.4 * std::sin(9 * u) * std::sin(7 * v);
      const double noise = 1 + 0.2 * (static_cast<double>(rng() % 1000) / 1000 - 0.5);
      values[(y - 1) * static_cast<size_t>(shape.cols) + (x - 1)] =
          u * u + v * v > 0.95 ? -1.0 : std::max(0.0, 2500 * band * band * noise);
    }
  }
  return values;
}

// Args: rows and columns.
void BM_QuickLookPng(benchmark::State& state) {
  const GridShape shape{static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
  const std::vector<double> values = IndexField(shape);
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = QuickLookPng(values.data(), shape, "Vorregenindex 01.06.2016, Methode 1 (VN30)").size();
  }
  state.counters["png_bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * shape.Cells());
}
BENCHMARK(BM_QuickLookPng)->Args({900, 900})->Args({1200, 1100})->Unit(benchmark::kMillisecond);

// The encoding alone, what a run waits for once the picture is drawn on the
// pool: the national grid.
void BM_QuickLookEncode(benchmark::State& state) {
  const std::vector<double> values = IndexField(kNationalShape);
  WorkerPool pool(1);
  const QuickLook picture(values.data(), kNationalShape, "Vorregenindex 01.06.2016, Methode 1 (VN30)", pool);
  for (auto _ : state) benchmark::DoNotOptimize(picture.Png());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kNationalShape.Cells());
}
BENCHMARK(BM_QuickLookEncode)->Unit(benchmark::kMillisecond);

// The drawing alone, on a pool of Arg threads: the national grid.
void BM_QuickLookDraw(benchmark::State& state) {
  const std::vector<double> values = IndexField(kNationalShape);
  WorkerPool pool(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    const QuickLook picture(values.data(), kNationalShape, "Vorregenindex 01.06.2016, Methode 1 (VN30)", pool);
    benchmark::DoNotOptimize(&picture);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kNationalShape.Cells());
}
BENCHMARK(BM_QuickLookDraw)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tarnwick

BENCHMARK_MAIN();
