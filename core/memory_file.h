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
  /// A file of bytes shared with others.
  explicit MemoryInputFile(std::shared_ptr<const std::vector<uint8_t>> bytes)
      : owner_(std::move(bytes)), data_(owner_->data()), size_(owner_->size()) {}
  /// A file of its own bytes.
  explicit MemoryInputFile(std::vector<uint8_t> bytes)
      : MemoryInputFile(std::make_shared<const std::vector<uint8_t>>(std::move(bytes))) {}
  /// A view of `size` bytes at `data`, which must outlive the file.
  MemoryInputFile(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t ReadAt(uint64_t offset, void* buffer, size_t size) override {
    if (offset >= size_) return 0;
    const size_t n = std::min<size_t>(size, size_ - offset);
    std::memcpy(buffer, data_ + offset, n);
    return n;
  }
  std::span<const uint8_t> Bytes() const override { return {data_, size_}; }

 private:
  std::shared_ptr<const std::vector<uint8_t>> owner_;
  const uint8_t* data_;
  size_t size_;
};

}  // namespace tarnwick
