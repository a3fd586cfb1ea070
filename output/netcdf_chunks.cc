/*
 * Builds the stored form of a chunk and puts it into an HDF5 file past the library's own filters.
 * ShuffleInto() orders the bytes and ChunkDeflater packs them; RawChunkFile::WriteChunk() stores
 * the result as it is. AppendTime() has to lengthen the datasets before a new event's chunk is
 * written, as HDF5 refuses an offset outside the extent. Failed HDF5 calls that are checked end in
 * an EInOutError.
 */
#include "output/netcdf_chunks.h"

#include <libdeflate.h>

#include <memory>

#include "core/exceptions.h"
#include "output/netcdf_layout.h"

namespace tarnwick {
namespace {

// Closes an HDF5 identifier at the end of its scope.
struct Closing {
  hid_t id;
  herr_t (*close)(hid_t);
  ~Closing() {
    // A negative identifier is a failed HDF5 call; the callers check it after wrapping it, so it
    // can arrive here.
    if (id >= 0) close(id);
  }
};

}  // namespace

void NetcdfFailure(const std::string& shown, const std::string& what) {
  throw EInOutError::WithText(io_code::kDiskFull,
                              "Fehler beim Schreiben der NetCDF-Datei (" + what + ") - " + shown);
}

// `out` needs count * width bytes apart from the input. The little-endian 32-bit values 1 and 256
// become 01 00, 00 01, 00 00, 00 00.
void ShuffleInto(const void* values, size_t count, size_t width, uint8_t* out) {
  const auto* in = static_cast<const uint8_t*>(values);
  for (size_t b = 0; b < width; ++b) {
    uint8_t* plane = out + b * count;
    for (size_t i = 0; i < count; ++i) plane[i] = in[i * width + b];
  }
}

ChunkDeflater::ChunkDeflater() : compressor_(libdeflate_alloc_compressor(kNetcdfDeflateLevel)) {
  if (compressor_ == nullptr) throw std::bad_alloc();
}

ChunkDeflater::~ChunkDeflater() { libdeflate_free_compressor(compressor_); }

std::vector<uint8_t> ChunkDeflater::Deflate(const uint8_t* bytes, size_t size) {
  // Real grids shrink to a small part; the bound is tried only when the
  // first guess does not hold the stream.
  if (scratch_.size() < size / 4 + 1024) scratch_.resize(size / 4 + 1024);
  size_t n = libdeflate_zlib_compress(compressor_, bytes, size, scratch_.data(), scratch_.size());
  // libdeflate returns 0 when the output does not fit. A chunk of 5,280,000 bytes first gets
  // 1,321,024; after a retry the larger scratch stays for later calls.
  if (n == 0) {
    scratch_.resize(libdeflate_zlib_compress_bound(compressor_, size));
    n = libdeflate_zlib_compress(compressor_, bytes, size, scratch_.data(), scratch_.size());
  }
  return std::vector<uint8_t>(scratch_.begin(), scratch_.begin() + static_cast<std::ptrdiff_t>(n));
}

std::vector<uint8_t> DeflateChunk(const uint8_t* bytes, size_t size) {
  return ChunkDeflater().Deflate(bytes, size);
}

RawChunkFile::RawChunkFile(const std::string& path, const std::string& shown) : shown_(shown) {
  // Error stacks, and whether they are printed, belong to each thread.
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  file_ = H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
  if (file_ < 0) Fail();
}

// Closes what an error left open; the result is ignored, since a destructor must not throw.
RawChunkFile::~RawChunkFile() {
  if (file_ >= 0) H5Fclose(file_);
}

void RawChunkFile::Fail() const { NetcdfFailure(shown_, "HDF5"); }

hid_t RawChunkFile::Dataset(const char* name) {
  const hid_t dataset = H5Dopen2(file_, name, H5P_DEFAULT);
  if (dataset < 0) Fail();
  return dataset;
}

// `chunk` must already be shuffled, then deflated. `offset` counts elements, not chunks: the grid
// of event 3 starts at {3, 0, 0}.
void RawChunkFile::WriteChunk(const char* name, const std::vector<hsize_t>& offset,
                              const std::vector<uint8_t>& chunk) {
  const Closing dataset{Dataset(name), H5Dclose};
  // Filter mask 0: every filter of the dataset's pipeline was applied.
  if (H5Dwrite_chunk(dataset.id, H5P_DEFAULT, 0, offset.data(), chunk.size(), chunk.data()) < 0) {
    Fail();
  }
}

// `events` must be at least 1, as the last index is events - 1.
void RawChunkFile::AppendTime(hsize_t events, double day, const std::vector<const char*>& grids) {
  for (const char* name : grids) {
    const Closing dataset{Dataset(name), H5Dclose};
    const Closing space{H5Dget_space(dataset.id), H5Sclose};
    hsize_t dims[3];
    if (space.id < 0 || H5Sget_simple_extent_dims(space.id, dims, nullptr) != 3) Fail();
    dims[0] = events;
    if (H5Dset_extent(dataset.id, dims) < 0) Fail();
  }
  const Closing time{Dataset(kTimeName), H5Dclose};
  if (H5Dset_extent(time.id, &events) < 0) Fail();
  // Fetched after the extent is set; an earlier dataspace would not contain the new last element.
  const Closing space{H5Dget_space(time.id), H5Sclose};
  const hsize_t last = events - 1, one = 1;
  const Closing memory{H5Screate_simple(1, &one, nullptr), H5Sclose};
  if (space.id < 0 || memory.id < 0 ||
      H5Sselect_hyperslab(space.id, H5S_SELECT_SET, &last, nullptr, &one, nullptr) < 0 ||
      H5Dwrite(time.id, H5T_NATIVE_DOUBLE, memory.id, space.id, H5P_DEFAULT, &day) < 0) {
    Fail();
  }
}

void RawChunkFile::Close() {
  const hid_t file = file_;
  // Cleared before closing, so that the destructor does not close the identifier again when Fail()
  // throws.
  file_ = -1;
  if (H5Fclose(file) < 0) Fail();
}

}  // namespace tarnwick
