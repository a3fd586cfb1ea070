// Files held in memory for the fuzz targets, and a limit on the lookups of
// one run so that inputs asking for millions of days end quickly.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/file_system.h"
#include "core/memory_file.h"

namespace tarnwick {

/// Thrown when a run has used up its lookups; not an error of the program.
struct LookupBudgetSpent {};

class MemoryFileSystem : public FileSystem {
 public:
  explicit MemoryFileSystem(size_t lookups = SIZE_MAX) : lookups_(lookups) {}
  void Add(const std::string& path, std::vector<uint8_t> bytes) {
    files_[path] = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  }

  bool FileExists(const std::string& path) override {
    if (lookups_-- == 0) throw LookupBudgetSpent{};
    return files_.count(path) > 0;
  }
  std::unique_ptr<InputFile> OpenRead(const std::string& path) override {
    auto it = files_.find(path);
    if (it == files_.end()) throw EInOutError(io_code::kFileNotFound);
    return std::make_unique<MemoryInputFile>(it->second);
  }
  std::unique_ptr<OutputFile> CreateResult(const std::string&) override {
    return std::make_unique<Output>();
  }

 private:
  class Output : public OutputFile {
   public:
    void Append(const char*, size_t) override {}
    void Commit() override {}
  };

  std::map<std::string, std::shared_ptr<const std::vector<uint8_t>>> files_;
  std::atomic<size_t> lookups_;
};

}  // namespace tarnwick
