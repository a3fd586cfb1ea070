#include "radar/compressed_file.h"

#include <bzlib.h>
#include <libdeflate.h>

#include <algorithm>
#include <cstring>

#include "core/exceptions.h"
#include "core/memory_file.h"

namespace tarnwick {
namespace {

constexpr size_t kReadPiece = 256 << 10;
// Room for a whole RW file at the first try.
constexpr size_t kFirstUnpackSize = 2 << 20;

EInOutError Damaged(const std::string& path) {
  return EInOutError::WithText(kDamagedStreamCode, "Beschädigte komprimierte Datei - " + path);
}

// Makes `buffer` at least `size` bytes long; it never shrinks, so a buffer
// used again is not filled again.
void Reserve(std::vector<uint8_t>& buffer, size_t size) {
  if (buffer.size() < size) buffer.resize(size);
}

// Reads all of `file` into `packed`; returns its length.
size_t ReadWhole(InputFile& file, const std::string& path, std::vector<uint8_t>& packed) {
  for (size_t have = 0;;) {
    if (have > kMaxUnpackedSize) throw Damaged(path);
    Reserve(packed, have + kReadPiece);
    const size_t n = file.ReadAt(have, packed.data() + have, packed.size() - have);
    if (n == 0) return have;
    have += n;
  }
}

size_t Gunzip(const uint8_t* packed, size_t size, const std::string& path,
              std::vector<uint8_t>& out) {
  struct Free {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
  };
  const std::unique_ptr<libdeflate_decompressor, Free> d(libdeflate_alloc_decompressor());
  if (!d) throw std::bad_alloc();
  Reserve(out, kFirstUnpackSize);
  size_t in_pos = 0, out_len = 0;
  // Members follow each other; anything after the last is not gzip and is
  // ignored, as gzip itself does.
  while (in_pos < size && DetectCompression(packed + in_pos, size - in_pos) == Compression::kGzip) {
    size_t in_used = 0, out_used = 0;
    const libdeflate_result rc =
        libdeflate_gzip_decompress_ex(d.get(), packed + in_pos, size - in_pos, out.data() + out_len,
                                      out.size() - out_len, &in_used, &out_used);
    if (rc == LIBDEFLATE_INSUFFICIENT_SPACE) {
      if (out.size() > kMaxUnpackedSize) throw Damaged(path);
      Reserve(out, std::min(out.size() * 2, kMaxUnpackedSize + 1));
      continue;
    }
    if (rc != LIBDEFLATE_SUCCESS) throw Damaged(path);
    in_pos += in_used;
    out_len += out_used;
  }
  if (out_len > kMaxUnpackedSize) throw Damaged(path);
  return out_len;
}

size_t Bunzip2(const uint8_t* packed, size_t size, const std::string& path,
               std::vector<uint8_t>& out) {
  Reserve(out, kFirstUnpackSize);
  size_t in_pos = 0, out_len = 0;
  while (in_pos < size && DetectCompression(packed + in_pos, size - in_pos) == Compression::kBzip2) {
    bz_stream stream{};
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) throw std::bad_alloc();
    stream.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(packed + in_pos));
    stream.avail_in = static_cast<unsigned>(std::min<size_t>(size - in_pos, UINT32_MAX));
    int rc = BZ_OK;
    while (rc == BZ_OK) {
      if (out_len == out.size()) {
        if (out.size() > kMaxUnpackedSize) break;
        Reserve(out, std::min(out.size() * 2, kMaxUnpackedSize + 1));
      }
      stream.next_out = reinterpret_cast<char*>(out.data() + out_len);
      stream.avail_out = static_cast<unsigned>(out.size() - out_len);
      const unsigned before_in = stream.avail_in, before_out = stream.avail_out;
      rc = BZ2_bzDecompress(&stream);
      out_len = out.size() - stream.avail_out;
      // No progress with input left means the stream is cut short.
      if (rc == BZ_OK && stream.avail_in == before_in && stream.avail_out == before_out) break;
    }
    const size_t used = (size - in_pos) - stream.avail_in;
    BZ2_bzDecompressEnd(&stream);
    if (rc != BZ_STREAM_END) throw Damaged(path);
    in_pos += used;
  }
  if (out_len > kMaxUnpackedSize) throw Damaged(path);
  return out_len;
}

size_t UnpackBytes(Compression compression, const uint8_t* packed, size_t size,
                   const std::string& path, std::vector<uint8_t>& out) {
  return compression == Compression::kGzip ? Gunzip(packed, size, path, out)
                                           : Bunzip2(packed, size, path, out);
}

}  // namespace

Compression DetectCompression(const uint8_t* bytes, size_t size) {
  if (size >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B) return Compression::kGzip;
  if (size >= 4 && bytes[0] == 'B' && bytes[1] == 'Z' && bytes[2] == 'h' && bytes[3] >= '1' &&
      bytes[3] <= '9') {
    return Compression::kBzip2;
  }
  return Compression::kNone;
}

size_t UnpackFile(InputFile& file, Compression compression, const std::string& path,
                  UnpackBuffers& buffers) {
  const size_t size = ReadWhole(file, path, buffers.packed);
  return UnpackBytes(compression, buffers.packed.data(), size, path, buffers.unpacked);
}

std::vector<uint8_t> Unpack(Compression compression, const std::vector<uint8_t>& packed,
                            const std::string& path) {
  std::vector<uint8_t> out;
  out.resize(UnpackBytes(compression, packed.data(), packed.size(), path, out));
  return out;
}

}  // namespace tarnwick
