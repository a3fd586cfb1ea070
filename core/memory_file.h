// A file held in memory, read through the same interface as a file on disk:
// an unpacked compressed hourly file, or the files of tests and benchmarks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/file_system.h"

namespace tarnwick {

class MemoryInputFile : public InputFile {
 public:
  explicit MemoryInputFile(std::shared_ptr<const std::vector<uint8_t>> bytes)
      : bytes_(std::move(bytes)) {}
  explicit MemoryInputFile(std::vector<uint8_t> bytes)
      : bytes_(std::make_shared<const std::vector<uint8_t>>(std::move(bytes))) {}

  size_t ReadAt(uint64_t offset, void* buffer, size_t size) override {
    if (offset >= bytes_->size()) return 0;
    const size_t n = std::min<size_t>(size, bytes_->size() - offset);
    std::memcpy(buffer, bytes_->data() + offset, n);
    return n;
  }

 private:
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
};

}  // namespace tarnwick
