#include "output/netcdf_record.h"

#include <netcdf.h>

#include <algorithm>
#include <deque>
#include <limits>
#include <optional>

#include "core/exceptions.h"
#include "core/float_checks.h"
#include "core/path.h"
#include "output/catchment_table.h"
#include "output/netcdf_chunks.h"
#include "output/netcdf_compressor.h"

namespace tarnwick {
namespace {

// The bytes of event grids waiting to be deflated at most: a few events,
// while deflating one takes about as long as computing one, and a fixed part
// of the memory whatever the length of the series.
constexpr size_t kWaitingBytes = size_t{8} << 20;
// The threads that deflate them at most, beside the run's own.
constexpr size_t kCompressorThreads = 2;

// Rows of cells copied by one piece of the pool.
constexpr size_t kCopyRows = 50;

}  // namespace

std::string NetcdfFileName(const std::string& ZielPfad, CalendarDay first, CalendarDay last,
                           int32_t AnzahlvorTage) {
  const std::string table = CatchmentTableName(ZielPfad, first, last, AnzahlvorTage);
  return table.substr(0, table.size() - 4) + ".nc";  // without ".csv"
}

std::string NetcdfLine(const std::string& name) { return "Ausgabe NetCDF: " + name; }

struct NetcdfRecord::Writer {
  Writer(FileSystem& fs_in, const std::string& name_in, const NetcdfSettings& settings_in,
         WorkerPool& pool_in)
      : fs(fs_in), name(name_in), settings(settings_in), pool(pool_in), shape(ShapeOf(settings_in.grid)) {}

  FileSystem& fs;
  std::string name;
  NetcdfSettings settings;
  WorkerPool& pool;
  GridShape shape;
  std::unique_ptr<OutputFile> file = nullptr;
  std::optional<RawChunkFile> chunks = std::nullopt;
  std::optional<ChunkCompressor> compressor = std::nullopt;
  std::deque<double> days = {};  // of the events added and not yet written, since 1970-01-01
  size_t written = 0;            // the events in the file
  bool broken = false;           // a write failed: the file may hold part of an event

  std::vector<const char*> Grids() const {
    if (settings.valid_hours) return {kIndexName, kHoursName};
    return {kIndexName};
  }

  // The cells' latitude and longitude, in chunks of rows computed and
  // deflated side by side.
  void WriteCoordinates() {
    const size_t per_grid =
        (static_cast<size_t>(shape.rows) + kCoordinateChunkRows - 1) / kCoordinateChunkRows;
    std::vector<std::vector<uint8_t>> deflated(2 * per_grid);
    pool.Run(deflated.size(), [&](size_t piece, size_t) {
      // The last chunk of rows is padded to its whole size, as libhdf5 stores it.
      const std::vector<float> cells =
          CellDegrees(settings.grid, piece < per_grid,
                      static_cast<int>(piece % per_grid) * kCoordinateChunkRows, kCoordinateChunkRows);
      std::vector<uint8_t> shuffled(cells.size() * sizeof(float));
      ShuffleInto(cells.data(), cells.size(), sizeof(float), shuffled.data());
      deflated[piece] = DeflateChunk(shuffled.data(), shuffled.size());
    });
    for (size_t piece = 0; piece < deflated.size(); ++piece) {
      const hsize_t row = (piece % per_grid) * kCoordinateChunkRows;
      chunks->WriteChunk(piece < per_grid ? kLatName : kLonName, {row, 0}, deflated[piece]);
    }
  }

  // Appends the events whose chunks are deflated, in order; with `all`,
  // every event added, waiting for their chunks.
  void WriteDeflated(bool all) {
    const std::vector<const char*> grids = Grids();
    while (!days.empty()) {
      const size_t first = written * grids.size();
      if (!all && !compressor->Ready(first + grids.size() - 1)) return;
      if (broken) NetcdfFailure(name, "unvollständig");
      broken = true;
      chunks->AppendTime(written + 1, days.front(), grids);
      for (size_t g = 0; g < grids.size(); ++g) {
        chunks->WriteChunk(grids[g], {written, 0, 0}, compressor->Take(first + g));
      }
      broken = false;
      ++written;
      days.pop_front();
    }
  }
};

NetcdfRecord::NetcdfRecord(FileSystem& fs, const std::string& name, const NetcdfSettings& settings,
                           WorkerPool& pool)
    : writer_(std::make_unique<Writer>(fs, name, settings, pool)) {
  CheckPathLength(name);
  Writer& w = *writer_;
  w.file = fs.CreateResultByPath(name);
  const int status = DefineNetcdfRecord(w.file->TemporaryPath(), settings);
  if (status != NC_NOERR) NetcdfFailure(name, nc_strerror(status));
  w.chunks.emplace(w.file->TemporaryPathForHdf5(), name);
  w.WriteCoordinates();
  // No more threads than events that may wait: each thread keeps buffers.
  const size_t event_bytes = w.shape.Cells() * sizeof(int32_t) * w.Grids().size();
  w.compressor.emplace(std::clamp<size_t>(kWaitingBytes / event_bytes, 1, kCompressorThreads), kWaitingBytes);
}

NetcdfRecord::~NetcdfRecord() = default;

size_t NetcdfRecord::Events() const { return writer_->written + writer_->days.size(); }

void NetcdfRecord::Add(CalendarDay event, const IndexGrid& VorRegIdx, const HoursGrid* hours) {
  Writer& w = *writer_;
  const size_t cells = w.shape.Cells();
  const size_t rows_of_cells = kCopyRows * static_cast<size_t>(w.shape.cols);
  std::vector<std::vector<uint8_t>> grids = w.compressor->Buffers(w.Grids().size(), cells * 4);
  // The bytes of `value` at `n` in the four planes of the shuffled chunk.
  const auto put = [cells](std::vector<uint8_t>& grid, size_t n, uint32_t value) {
    for (size_t b = 0; b < 4; ++b) grid[b * cells + n] = static_cast<uint8_t>(value >> (8 * b));
  };
  try {
    // Each piece shuffles its rows straight into the planes.
    w.pool.Run((cells + rows_of_cells - 1) / rows_of_cells, [&](size_t piece, size_t) {
      const size_t first = piece * rows_of_cells, last = std::min(cells, first + rows_of_cells);
      for (size_t n = first; n < last; ++n) {
        const double value = VorRegIdx[n];
        // Truncated toward zero as in the ESRI ASCII grid; NaN fails both
        // comparisons, and TruncToInt64() tells it from a mere overflow.
        if (!(value > -2147483649.0 && value < 2147483648.0)) {
          TruncToInt64(value);
          throw EOverflow();
        }
        put(grids[0], n, static_cast<uint32_t>(static_cast<int32_t>(value)));
      }
      if (grids.size() < 2) return;
      for (size_t n = first; n < last; ++n) {
        const uint32_t count = hours == nullptr ? 0 : (*hours)[n];
        put(grids[1], n, std::min<uint32_t>(count, std::numeric_limits<int32_t>::max()));
      }
    });
  } catch (...) {
    for (std::vector<uint8_t>& grid : grids) w.compressor->Drop(std::move(grid));
    throw;
  }
  for (std::vector<uint8_t>& grid : grids) w.compressor->Push(std::move(grid));
  w.days.push_back(event - EncodeDate(1970, 1, 1));
  w.WriteDeflated(false);
}

void NetcdfRecord::Commit() {
  Writer& w = *writer_;
  w.WriteDeflated(true);
  if (w.broken) NetcdfFailure(w.name, "unvollständig");
  w.chunks->Close();
  w.fs.Commit({w.file.get()});
}

}  // namespace tarnwick
