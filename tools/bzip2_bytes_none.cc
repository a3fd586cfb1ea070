// A build without a bzip2 library: the bytes begin like a bzip2 stream, so
// that the program recognises them as one, and hold `bytes` unpacked after.
#include <cstring>

#include "tools/archive_writer.h"

namespace tarnwick {

std::vector<uint8_t> Bzip2Bytes(const std::vector<uint8_t>& bytes) {
  static const uint8_t kMagic[10] = {'B', 'Z', 'h', '9', 0x31, 0x41, 0x59, 0x26, 0x53, 0x59};
  std::vector<uint8_t> out(sizeof kMagic + bytes.size());
  std::memcpy(out.data(), kMagic, sizeof kMagic);
  if (!bytes.empty()) std::memcpy(out.data() + sizeof kMagic, bytes.data(), bytes.size());
  return out;
}

}  // namespace tarnwick
