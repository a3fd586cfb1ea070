// The reading of a day's hourly files into the day's sum, whatever form
// each file has: binary RW on its grid, plain or compressed, or an HDF5
// hour. The content decides, not the name: gzip and bzip2 by their first
// bytes, HDF5 by its signature, the binary grid by its header. A binary
// file on the result's own grid is read in tiles straight from the file (or
// from memory once unpacked); every other file is decoded into its cells'
// values first and taken onto the result grid cell by cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/file_system.h"
#include "core/grid.h"
#include "core/memory_budget.h"
#include "core/thread_sync.h"
#include "core/worker_pool.h"
#include "radar/compression/compressed_file.h"
#include "radar/formats/odim_hour.h"
#include "radar/grids/cell_mapping.h"
#include "radar/hours/hour_source.h"

namespace tarnwick {

/// An opened hourly file. A file that waits to be loaded (compressed, HDF5,
/// or on another grid than the result's) is read by Load(); then it is
/// read in tiles from `cells_offset` of `file`, or its cells' values lie at
/// `values`.
struct OpenedHourlyFile {
  std::string path;
  std::unique_ptr<InputFile> file;
  bool waits_for_load = false;
  bool known_after_load = false;  // its form and grid: compressed, or to be read whole
  GridKind grid = GridKind::kGrid900x900;  // the grid of its cells
  uint64_t cells_offset = 0;
  const uint16_t* values = nullptr;  // in the file's storage order, CellMapping::kNoValue for none
  bool cut_short = false;  // values: the file ended inside its cells
  std::vector<uint8_t> image;   // a plain HDF5 hour's bytes, until Prepare()
  std::optional<OdimHour> odim;  // what Prepare() took of them, until Load()
};

/// A file of a list that could not be read completely, and why.
struct FileFailure {
  size_t index;
  std::exception_ptr error;
};

/// Reads hourly files into a day's sum on the result grid. Each thread of
/// the pool keeps its read buffer from one file to the next, and each load
/// slot its buffers.
class HourlyReader {
 public:
  /// A reader onto `result_grid`; with `count_hours`, each valid cell of a
  /// file adds kHourUnit to its sum besides its value.
  HourlyReader(WorkerPool& pool, GridKind result_grid, bool count_hours = false);
  ~HourlyReader();

  /// Opens the hour's file and, for a plain binary file, reads its header.
  /// Safe to call from the pool's threads at once. Throws EInOutError: what
  /// the source's opening throws, the reading's code, 100 when the file ends
  /// before its first byte 3, and what CheckBinaryHeader() throws.
  OpenedHourlyFile Open(HourSource& source);

  /// Makes the libhdf5 calls for a plain HDF5 hour that Open() has read
  /// (nothing for other files). libhdf5 takes one call at a time, so the
  /// hours of a day are best prepared one after the other by one thread,
  /// while the others do the rest. Throws what ReadOdimHour() throws.
  void Prepare(OpenedHourlyFile& opened);

  /// Adds the valid cells of every file to `TagesSumme`, on the result grid.
  /// Returns the first file, in list order, that could not be read
  /// completely: its error is an EInOutError with the reading's code, or
  /// 100 when it ends inside the cells, whose cells before the end count.
  /// The files must not wait to be loaded.
  std::optional<FileFailure> AddFiles(const std::vector<OpenedHourlyFile>& files,
                                      DaySum& TagesSumme);

  /// Loads every file of `files` (which all wait for it) and adds its valid
  /// cells to `TagesSumme` as soon as it is loaded, on the pool's threads,
  /// at most LoadSlots() files at a time; the sum is taken in bands, each
  /// added to by one thread at a time. Returns the first file, in list
  /// order, that failed, with the error of Load() or, for a file cut short,
  /// 100; the cells of the files that did not fail count.
  std::optional<FileFailure> LoadAndAddFiles(std::vector<OpenedHourlyFile>& files,
                                             DaySum& TagesSumme);

  WorkerPool& Pool() { return pool_; }

 private:
  struct Slot;
  struct FreeDeleter {
    void operator()(uint8_t* p) const;
  };
  using Buffer = std::unique_ptr<uint8_t, FreeDeleter>;
  static Buffer PageAligned(size_t size);
  // A thread's buffer for the tiles: input areas and 16-bit partial sums.
  static Buffer TileBuffer();
  // Loads a file that waits for it into the memory of `slot`: unpacks it,
  // reads its header, decodes its cells where they are not read as cell
  // words. The file is valid until that slot is used again.
  void Load(OpenedHourlyFile& opened, size_t slot);
  void Decode(OpenedHourlyFile& opened, const uint8_t* bytes, size_t size, Slot& slot);
  // Adds the cells `first` .. `first + count - 1` of the loaded file.
  void AddLoaded(const OpenedHourlyFile& opened, const CellMapping* mapping, size_t first,
                 size_t count, uint32_t* sums);
  // The mapping of hours on `source` onto the result grid, made once per run.
  const CellMapping& MappingFrom(GridKind source, bool on_the_pool);

  WorkerPool& pool_;
  GridKind result_grid_;
  uint32_t hour_unit_;  // what a valid cell adds besides its value
  std::vector<Buffer> tile_buffers_;  // one per thread
  MemoryBudget budget_;  // shared by the slots, for files beyond an hourly file
  std::vector<std::unique_ptr<Slot>> slots_;
  Mutex mappings_mutex_;
  std::map<GridKind, std::unique_ptr<CellMapping>> mappings_;  // by source grid
};

}  // namespace tarnwick
