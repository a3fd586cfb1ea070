// Hourly files as the weather service publishes them, gzip- or
// bzip2-compressed. Compression is recognised by a file's first bytes, not by
// its name; a compressed file is unpacked into memory and then read exactly
// like a plain one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/file_system.h"

namespace tarnwick {

enum class Compression { kNone, kGzip, kBzip2 };

/// The I/O error code of a damaged compressed file (the system's "invalid
/// data"); its text names the file.
constexpr int kDamagedStreamCode = 13;
/// Files that unpack to more than this are not hourly files and count as
/// damaged: no RW file comes near it.
constexpr size_t kMaxUnpackedSize = 64 << 20;

/// The compression that the first bytes of a file show.
Compression DetectCompression(const uint8_t* bytes, size_t size);

/// Buffers for unpacking one file, kept from one file to the next so that
/// their memory is touched once.
struct UnpackBuffers {
  std::vector<uint8_t> packed;
  std::vector<uint8_t> unpacked;
};

/// Reads the compressed `file` and unpacks it into `buffers.unpacked`;
/// returns the unpacked length. A gzip file may hold several members, a
/// bzip2 file several streams. Throws EInOutError for the reading, and 13
/// (naming `path`) if the data is damaged, cut short or unpacks beyond
/// kMaxUnpackedSize.
size_t UnpackFile(InputFile& file, Compression compression, const std::string& path,
                  UnpackBuffers& buffers);

/// The unpacked content of the compressed bytes `packed`; throws as
/// UnpackFile().
std::vector<uint8_t> Unpack(Compression compression, const std::vector<uint8_t>& packed,
                            const std::string& path);

}  // namespace tarnwick
