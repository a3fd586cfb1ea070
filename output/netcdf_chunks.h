// The chunks of a NetCDF record's grids, made as libhdf5's filters would make
// them (shuffle, then deflate in the zlib format) but on the worker pool's
// threads, and written raw into the datasets that netCDF-C defined: the file
// stays the plain NetCDF-4 file that every reader takes, and no grid waits
// for one thread to deflate it. Only the writer of the record uses it.
#pragma once

#include <hdf5.h>

struct libdeflate_compressor;

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick {

/// The bytes of `count` values of `width` bytes each at `values` in the order
/// of HDF5's shuffle filter: the first byte of every value, then the second...
void ShuffleInto(const void* values, size_t count, size_t width, uint8_t* out);

/// A libdeflate compressor at the record's level, for one thread at a time.
class ChunkDeflater {
 public:
  ChunkDeflater();
  ~ChunkDeflater();
  ChunkDeflater(const ChunkDeflater&) = delete;
  ChunkDeflater& operator=(const ChunkDeflater&) = delete;
  /// `bytes` deflated into a zlib stream. The compressor and its scratch
  /// buffer are kept from call to call, so that a thread that deflates many
  /// chunks allocates only each chunk's result.
  std::vector<uint8_t> Deflate(const uint8_t* bytes, size_t size);

 private:
  libdeflate_compressor* compressor_;
  std::vector<uint8_t> scratch_;
};

/// `bytes` deflated into a zlib stream at the record's level.
std::vector<uint8_t> DeflateChunk(const uint8_t* bytes, size_t size);

/// The file netCDF-C defined, opened with libhdf5 for its chunks. The calls
/// come from one thread; libhdf5 itself serializes them with those of
/// other threads.
class RawChunkFile {
 public:
  /// Opens the file at `path`, named as libhdf5 takes it
  /// (OutputFile::TemporaryPathForHdf5()); `shown` names it in errors.
  /// Throws EInOutError if it cannot be opened.
  RawChunkFile(const std::string& path, const std::string& shown);
  ~RawChunkFile();
  RawChunkFile(const RawChunkFile&) = delete;
  RawChunkFile& operator=(const RawChunkFile&) = delete;

  /// Writes the filtered chunk `chunk` of the dataset `name` at `offset`
  /// (one per dimension). Throws EInOutError.
  void WriteChunk(const char* name, const std::vector<hsize_t>& offset,
                  const std::vector<uint8_t>& chunk);
  /// Makes the time axis and each of `grids` `events` long, with `day` (days
  /// since 1970) as the time of the last event. Throws EInOutError.
  void AppendTime(hsize_t events, double day, const std::vector<const char*>& grids);
  /// Closes the file, its bytes in place. Throws EInOutError.
  void Close();

 private:
  hid_t Dataset(const char* name);
  [[noreturn]] void Fail() const;

  hid_t file_;
  std::string shown_;
};

/// The error of the record `shown` that a library call reported with `what`.
[[noreturn]] void NetcdfFailure(const std::string& shown, const std::string& what);

}  // namespace tarnwick
