#include "radar/formats/hourly_reader.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>

#include "core/exceptions.h"
#include "core/memory_file.h"
#include "core/platform.h"
#include "radar/formats/cell_words.h"
#include "radar/formats/odim_hour.h"
#include "radar/formats/radar_file.h"

namespace tarnwick {
namespace {

// The first read of a file: its form and, nearly always, a binary file's
// whole header.
constexpr size_t kFirstRead = 4096;

// Files held loaded at once, one per thread up to this many: each holds
// about 2 to 5 MiB, so this bounds the memory of a run on many CPUs. Six
// keep a run over month archives of the wettest hours within 64 MiB on any
// number of CPUs, beside the shared libraries of HDF5 and netCDF-C, at
// some 5 % of its time on 15 CPUs.
constexpr size_t kMostLoadSlots = 6;
// What the slots may hold beyond hourly files, for the files that a broken
// or hostile archive holds: enough for one at a time of the largest.
constexpr size_t kLoadBudget = 2 * kMaxUnpackedSize + (1 << 20);

// The cells of a band of the day's sum, which one thread at a time adds a
// loaded file to: 128 KiB of sums.
constexpr size_t kBandCells = 32768;

// Decodes the cell words at `bytes` (`size` of them) of a file on the grid
// `opened.grid` into `values`, whose cells `opened` then reads; a file that
// ends inside its cells is cut short there.
void DecodeCells(OpenedHourlyFile& opened, const uint8_t* bytes, size_t size,
                 std::vector<uint16_t>& values) {
  const size_t cells = ShapeOf(opened.grid).Cells();
  values.resize(cells);
  const size_t complete = std::min(cells, size / 2);
  for (size_t i = 0; i < complete; ++i) {
    const auto word = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    values[i] = IsValidCell(word) ? static_cast<uint16_t>(CellValue(word)) : CellMapping::kNoValue;
  }
  std::fill(values.begin() + static_cast<long>(complete), values.end(), CellMapping::kNoValue);
  opened.values = values.data();
  opened.cut_short = complete < cells;
}

}  // namespace

// The memory of one file loaded: its bytes, packed and unpacked, and the
// values of its cells.
struct HourlyReader::Slot {
  explicit Slot(MemoryBudget* budget) : buffers(budget) {}
  UnpackBuffers buffers;
  std::vector<uint16_t> values;
};

HourlyReader::HourlyReader(WorkerPool& pool, GridKind result_grid, bool count_hours)
    : pool_(pool),
      result_grid_(result_grid),
      hour_unit_(count_hours ? kHourUnit : 0),
      budget_(kLoadBudget) {
  for (size_t t = 0; t < pool.Threads(); ++t) tile_buffers_.push_back(TileBuffer());
  for (size_t n = 0; n < std::min(pool.Threads(), kMostLoadSlots); ++n) {
    slots_.push_back(std::make_unique<Slot>(&budget_));
  }
}

HourlyReader::~HourlyReader() = default;

OpenedHourlyFile HourlyReader::Open(HourSource& source) {
  OpenedHourlyFile opened;
  opened.path = source.Path();
  opened.file = source.Open();
  // One read of the first page shows the form of the file and, nearly
  // always, the whole header of a binary one.
  uint8_t start[kFirstRead];
  const size_t n = opened.file->ReadAt(0, start, kFirstRead);
  if (DetectCompression(start, n) != Compression::kNone || opened.file->Sequential()) {
    // Its form shows once it is read whole.
    opened.waits_for_load = true;
    opened.known_after_load = true;
    return opened;
  }
  if (IsHdf5(start, n)) {
    // Read whole at once for libhdf5, which opens it from memory: some
    // 100 KiB. A file far larger waits for its load, which holds it within
    // the reader's memory.
    opened.waits_for_load = true;
    GrowingBuffer bytes(UnpackBuffers::kUsualPacked);
    const size_t size = ReadWhole(*opened.file, opened.path, bytes);
    if (size <= UnpackBuffers::kUsualPacked) {
      opened.image.assign(bytes.data(), bytes.data() + size);
    } else {
      opened.known_after_load = true;
    }
    return opened;
  }
  const BinaryHeader header = ReadBinaryHeader(*opened.file, start, n, opened.path);
  opened.grid = header.grid;
  opened.cells_offset = header.cells_offset;
  opened.waits_for_load = header.grid != result_grid_;
  return opened;
}

void HourlyReader::Prepare(OpenedHourlyFile& opened) {
  if (opened.image.empty()) return;
  opened.odim = ReadOdimHour(opened.image, opened.path);
  std::vector<uint8_t>().swap(opened.image);
}

void HourlyReader::Load(OpenedHourlyFile& opened, size_t slot) {
  Slot& memory = *slots_[slot];
  if (!opened.image.empty()) Prepare(opened);
  if (opened.odim) {
    memory.values.resize(kOdimCells);
    DecodeOdimValues(*opened.odim, opened.path, memory.values.data());
    opened.odim.reset();
    opened.grid = kOdimGrid;
    opened.values = memory.values.data();
    opened.file.reset();
  } else if (opened.known_after_load) {
    // The file's bytes where they lie in memory, or read whole.
    std::span<const uint8_t> bytes = opened.file->Bytes();
    if (bytes.empty()) {
      const size_t size = ReadWhole(*opened.file, opened.path, memory.buffers.packed);
      bytes = {memory.buffers.packed.data(), size};
    }
    const Compression compression = DetectCompression(bytes.data(), bytes.size());
    if (compression != Compression::kNone) {
      const size_t size = UnpackBytes(compression, bytes, opened.path, memory.buffers.unpacked);
      bytes = {memory.buffers.unpacked.data(), size};
      // No hourly file is compressed twice; one that is is no hourly file.
      if (DetectCompression(bytes.data(), bytes.size()) != Compression::kNone) {
        throw DamagedFileError(opened.path);
      }
    }
    Decode(opened, bytes.data(), bytes.size(), memory);
  } else {
    // A plain binary file on another grid: its header is known, its cells
    // are read as they lie.
    const size_t bytes = 2 * ShapeOf(opened.grid).Cells();
    memory.buffers.packed.Reserve(bytes, 0);
    const size_t got = ReadFully(*opened.file, opened.cells_offset, memory.buffers.packed.data(), bytes);
    opened.cells_offset = 0;
    DecodeCells(opened, memory.buffers.packed.data(), got, memory.values);
  }
  opened.waits_for_load = false;
}

void HourlyReader::Decode(OpenedHourlyFile& opened, const uint8_t* bytes, size_t size, Slot& slot) {
  if (IsHdf5(bytes, size)) {
    const OdimHour hour = ReadOdimHour(std::span<const uint8_t>(bytes, size), opened.path);
    slot.values.resize(kOdimCells);
    DecodeOdimValues(hour, opened.path, slot.values.data());
    opened.grid = kOdimGrid;
    opened.values = slot.values.data();
    opened.file.reset();
    return;
  }
  opened.file = std::make_unique<MemoryInputFile>(bytes, size);
  const BinaryHeader header =
      ReadBinaryHeader(*opened.file, bytes, std::min(size, kFirstRead), opened.path);
  opened.grid = header.grid;
  opened.cells_offset = header.cells_offset;
  if (header.grid == result_grid_) return;  // read in tiles where it lies
  const uint64_t from = std::min<uint64_t>(header.cells_offset, size);
  DecodeCells(opened, bytes + from, static_cast<size_t>(size - from), slot.values);
}

const CellMapping& HourlyReader::MappingFrom(GridKind source, bool on_the_pool) {
  std::lock_guard<Mutex> lock(mappings_mutex_);
  std::unique_ptr<CellMapping>& mapping = mappings_[source];
  if (!mapping) {
    mapping = std::make_unique<CellMapping>(source, result_grid_, on_the_pool ? &pool_ : nullptr);
  }
  return *mapping;
}

void HourlyReader::AddLoaded(const OpenedHourlyFile& opened, const CellMapping* mapping,
                             size_t first, size_t count, uint32_t* sums) {
  if (mapping != nullptr) {
    mapping->AddValues(opened.values, first, count, sums, hour_unit_);
    return;
  }
  // Cell words of the result's own grid, where the unpacked file lies.
  const std::span<const uint8_t> bytes = opened.file->Bytes();
  const uint64_t begin = std::min<uint64_t>(opened.cells_offset + 2 * first, bytes.size());
  const size_t complete = std::min<size_t>(count, static_cast<size_t>((bytes.size() - begin) / 2));
  AddCellWords32(bytes.data() + begin, complete, sums, hour_unit_);
}

std::optional<FileFailure> HourlyReader::LoadAndAddFiles(std::vector<OpenedHourlyFile>& files,
                                                         DaySum& TagesSumme) {
  if (files.empty()) return std::nullopt;
  const size_t cells = TagesSumme.size();
  const size_t bands = (cells + kBandCells - 1) / kBandCells;
  std::vector<Mutex> band_mutexes(bands);
  std::vector<std::exception_ptr> errors(files.size());
  // The mappings of the grids known before loading are made on all threads.
  for (const OpenedHourlyFile& file : files) {
    if (!file.image.empty() || file.odim) {
      MappingFrom(kOdimGrid, true);
    } else if (!file.known_after_load) {
      MappingFrom(file.grid, true);
    }
  }
  std::atomic<size_t> next{0};
  const size_t workers = std::min(slots_.size(), files.size());
  // A thread takes the slot of its own number where it can, so that a slot's
  // buffers stay in the cache of the core that fills them day after day.
  std::vector<std::atomic<bool>> taken_slots(slots_.size());
  pool_.Run(workers, [&](size_t piece, size_t thread) {
    size_t slot = thread % slots_.size();
    while (taken_slots[slot].exchange(true)) slot = (slot + 1) % slots_.size();
    const size_t start = piece * bands / workers;
    for (size_t f; (f = next++) < files.size();) {
      OpenedHourlyFile& file = files[f];
      const CellMapping* mapping = nullptr;
      try {
        Load(file, slot);
        if (file.values != nullptr) mapping = &MappingFrom(file.grid, false);
      } catch (const Exception&) {
        errors[f] = std::current_exception();
        file.file.reset();
        slots_[slot]->buffers.Shrink();
        continue;
      }
      // Each piece starts at a band of its own and passes over a band
      // that another one is adding to, coming back to it later: it waits
      // only when every band it has left is taken.
      std::vector<size_t> left(bands);
      for (size_t k = 0; k < bands; ++k) left[k] = (start + k) % bands;
      while (!left.empty()) {
        size_t taken = left.size();
        for (size_t k = 0; k < left.size() && taken == left.size(); ++k) {
          if (band_mutexes[left[k]].try_lock()) taken = k;
        }
        if (taken == left.size()) {
          taken = 0;
          band_mutexes[left[0]].lock();
        }
        const size_t band = left[taken];
        const std::lock_guard<Mutex> lock(band_mutexes[band], std::adopt_lock);
        const size_t first = band * kBandCells, count = std::min(kBandCells, cells - first);
        AddLoaded(file, mapping, first, count, TagesSumme.data() + first);
        left.erase(left.begin() + static_cast<long>(taken));
      }
      const bool cut_short =
          file.values != nullptr
              ? file.cut_short
              : file.file->Bytes().size() < file.cells_offset + 2 * static_cast<uint64_t>(cells);
      if (cut_short) errors[f] = std::make_exception_ptr(EInOutError(io_code::kReadBeyondEnd));
      file.file.reset();
      slots_[slot]->buffers.Shrink();  // what a broken file made them hold
    }
    taken_slots[slot].store(false);
  });
  for (size_t f = 0; f < files.size(); ++f) {
    if (errors[f]) return FileFailure{f, errors[f]};
  }
  return std::nullopt;
}

}  // namespace tarnwick
