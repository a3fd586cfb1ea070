#include "tests/test_support.h"

#include "core/platform.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace tarnwick {
namespace {

class FakeInputFile : public InputFile {
 public:
  explicit FakeInputFile(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  size_t ReadAt(uint64_t offset, void* buffer, size_t size) override {
    if (offset >= bytes_.size()) return 0;
    // Deliver in small pieces, so the readers' handling of short reads and
    // of cell words split between reads is exercised.
    const size_t n = std::min({size, bytes_.size() - offset, size_t{777777}});
    std::memcpy(buffer, bytes_.data() + offset, n);
    return n;
  }

 private:
  std::vector<uint8_t> bytes_;
};

class FakeOutputFile : public OutputFile {
 public:
  FakeOutputFile(FakeFileSystem& fs, std::string path, size_t limit)
      : fs_(fs), path_(std::move(path)), limit_(limit) {}
  void Append(const char* data, size_t size) override {
    if (text_.size() + size > limit_) throw EInOutError(io_code::kDiskFullOs);
    text_.append(data, size);
  }
  void Commit() override { fs_.results[path_] = text_; }

 private:
  FakeFileSystem& fs_;
  std::string path_;
  size_t limit_;
  std::string text_;
};

}  // namespace

bool FakeFileSystem::FileExists(const std::string& path) {
  return files_.count(path) > 0 && directories_.count(path) == 0;
}

std::unique_ptr<InputFile> FakeFileSystem::OpenRead(const std::string& path) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    opened.push_back(path);
  }
  if (auto it = failures_.find(path); it != failures_.end()) throw EInOutError(it->second, path);
  auto it = files_.find(path);
  if (it == files_.end()) throw EInOutError(io_code::kFileNotFound);
  return std::make_unique<FakeInputFile>(it->second);
}

std::unique_ptr<OutputFile> FakeFileSystem::CreateResult(const std::string& path) {
  if (auto it = failures_.find(path); it != failures_.end()) throw EInOutError(it->second, path);
  return std::make_unique<FakeOutputFile>(*this, path, append_limit_);
}

std::vector<uint8_t> HourlyFileBytes(const std::string& header, const std::vector<uint16_t>& words) {
  std::vector<uint8_t> bytes(header.begin(), header.end());
  for (uint16_t w : words) {
    bytes.push_back(static_cast<uint8_t>(w & 0xFF));
    bytes.push_back(static_cast<uint8_t>(w >> 8));
  }
  return bytes;
}

std::vector<uint8_t> UniformHourlyFile(uint16_t word, const std::map<size_t, uint16_t>& cells) {
  std::vector<uint16_t> words(810000, word);
  for (const auto& [n, w] : cells) words[n] = w;
  return HourlyFileBytes("RW test\x03", words);
}

void ReadDayHoursBelow(FileSystem& fs, Console& console, HourlyReader& reader,
                       const std::string& Pfad, CalendarDay day, DaySum& TagesSumme) {
  ArchiveShelf archives(fs, Pfad, day);
  HourLookup lookup(fs, Pfad, archives);
  ReadDayHours(lookup, console, reader, day, TagesSumme);
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Restore write access that a test may have taken away, then remove all.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::remove_all(path_, ignored);
}

std::vector<uint8_t> Bzip2WhereRead(const std::vector<uint8_t>& bytes) {
  return kReadsBzip2 ? Bzip2Bytes(bytes) : GzipBytes(bytes);
}

std::string Inserted(const std::string& parts) {
  std::string text = parts;
  for (char& c : text) {
    if (c == '/') c = kPathSeparator;
  }
  return text;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string SampleDataDir() { return std::string(TARNWICK_SOURCE_DIR) + "/../shared/data/radolan/"; }

}  // namespace tarnwick

