#include "tests/fake_file_system.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "core/path.h"
#include "core/platform.h"

namespace tarnwick {
namespace {

// A path of the real disk from its UTF-8 text, and back.
std::filesystem::path DiskPath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
std::string Utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

class FakeInputFile : public InputFile {
 public:
  FakeInputFile(std::shared_ptr<const std::vector<uint8_t>> bytes, std::string path, int read_error)
      : bytes_(std::move(bytes)), path_(std::move(path)), read_error_(read_error) {}
  size_t ReadAt(uint64_t offset, void* buffer, size_t size) override {
    if (read_error_ != 0 && offset + size > bytes_->size() / 2) throw ErrorFromErrno(read_error_, path_);
    if (offset >= bytes_->size()) return 0;
    // Delivered in pieces, so that the readers' handling of short reads and
    // of cell words split between reads is exercised.
    const size_t n = std::min({size, static_cast<size_t>(bytes_->size() - offset), size_t{777777}});
    std::memcpy(buffer, bytes_->data() + offset, n);
    return n;
  }

 private:
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
  std::string path_;
  int read_error_;  // a system error number, 0 for reads that succeed
};

class FakeOutputFile : public OutputFile {
 public:
  FakeOutputFile(FakeFileSystem& fs, std::string path, size_t limit)
      : fs_(fs), path_(std::move(path)), limit_(limit) {}
  ~FakeOutputFile() override {
    std::lock_guard<std::mutex> lock(fs_.mutex_);
    if (!done_) --fs_.unfinished_;
    std::error_code ignored;
    if (!disk_path_.empty()) std::filesystem::remove(DiskPath(disk_path_), ignored);
  }
  FakeOutputFile(const FakeOutputFile&) = delete;
  FakeOutputFile& operator=(const FakeOutputFile&) = delete;
  void Append(const char* data, size_t size) override {
    if (text_.size() + size > limit_) throw EInOutError(io_code::kDiskFullOs);
    {
      std::lock_guard<std::mutex> lock(fs_.mutex_);
      if (const int code = fs_.StepFailure(path_, FakeFileSystem::Step::kWrite)) {
        throw EInOutError(code, path_);
      }
    }
    text_.append(data, size);
  }
  const std::string& Path() const override { return path_; }
  const std::string& TemporaryPath() const override { return disk_path_; }
  /// The bytes written; of a file written by its path, the bytes on disk.
  std::string Text() const {
    if (disk_path_.empty()) return text_;
    std::ifstream in(DiskPath(disk_path_), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  /// Makes the file one that a library writes at `disk_path`, a real file.
  void WriteOnDisk(std::string disk_path) { disk_path_ = std::move(disk_path); }
  // Committed or given up; the caller holds the file system's mutex.
  void Done() {
    if (!done_) --fs_.unfinished_;
    done_ = true;
  }

 private:
  FakeFileSystem& fs_;
  std::string path_;
  size_t limit_;
  std::string text_;
  bool done_ = false;
  std::string disk_path_;
};

void FakeFileSystem::AddFile(const std::string& path, std::vector<uint8_t> bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  files_[path] = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
}

void FakeFileSystem::AddDirectory(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  directories_.insert(path);
}

void FakeFileSystem::FailWith(const std::string& path, int code) {
  std::lock_guard<std::mutex> lock(mutex_);
  failures_[path] = code;
}

void FakeFileSystem::FailListing(const std::string& directory, int err) {
  std::lock_guard<std::mutex> lock(mutex_);
  listing_failures_[directory] = err;
}

void FakeFileSystem::Vanish(const std::string& path, bool its_directory) {
  FailWith(path, its_directory ? io_code::kPathNotFound : io_code::kFileNotFound);
}

void FakeFileSystem::FailReadsOf(const std::string& path, int err) {
  std::lock_guard<std::mutex> lock(mutex_);
  read_failures_[path] = err;
}

void FakeFileSystem::TurnIntoPipe(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  turned_into_pipes_.insert(path);
}

void FakeFileSystem::FailAppendAfter(size_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  append_limit_ = bytes;
}

void FakeFileSystem::LimitLookups(size_t lookups) {
  std::lock_guard<std::mutex> lock(mutex_);
  lookups_left_ = lookups;
}

void FakeFileSystem::AddSpecial(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  specials_.insert(path);
}

void FakeFileSystem::SpendLookup() {
  if (lookups_left_ == 0) throw LookupBudgetSpent{};
  if (lookups_left_ != SIZE_MAX) --lookups_left_;
}

std::optional<std::vector<DirectoryEntry>> FakeFileSystem::ListDirectory(const std::string& directory) {
  std::lock_guard<std::mutex> lock(mutex_);
  SpendLookup();
  listed_.push_back(directory);
  if (auto it = listing_failures_.find(directory); it != listing_failures_.end()) {
    ++failed_;
    throw ErrorFromErrno(it->second, directory);
  }
  std::map<std::string, EntryKind> entries;
  bool exists = directory.empty();
  auto take = [&](const std::string& path, EntryKind kind) {
    if (path.size() <= directory.size() || path.compare(0, directory.size(), directory) != 0) return;
    exists = true;
    const std::string rest = path.substr(directory.size());
    if (std::none_of(rest.begin(), rest.end(), IsPathSeparator)) {
      entries[rest] = kind;
    } else {
      // A path further down: its first folder is an entry of this directory.
      size_t end = 0;
      while (end < rest.size() && !IsPathSeparator(rest[end])) ++end;
      if (end > 0) entries.emplace(rest.substr(0, end), EntryKind::kDirectory);
    }
  };
  for (const auto& [path, bytes] : files_) take(path, EntryKind::kFile);
  for (const std::string& path : specials_) take(path, EntryKind::kOther);
  for (const std::string& path : directories_) take(path, EntryKind::kDirectory);
  if (!exists) {
    ++failed_;
    return std::nullopt;
  }
  std::vector<DirectoryEntry> listing;
  for (const auto& [name, kind] : entries) listing.push_back({name, kind});
  return listing;
}

std::optional<EntryKind> FakeFileSystem::EntryAt(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  SpendLookup();
  // As the listing of its folder shows it: a directory before a special
  // before a file, and a folder of paths below it last.
  if (directories_.count(path) > 0) return EntryKind::kDirectory;
  if (specials_.count(path) > 0) return EntryKind::kOther;
  if (files_.count(path) > 0) return EntryKind::kFile;
  const auto below = [&](const std::string& entry) {
    return entry.size() > path.size() && entry.compare(0, path.size(), path) == 0 &&
           IsPathSeparator(entry[path.size()]);
  };
  for (const auto& [file, bytes] : files_) {
    if (below(file)) return EntryKind::kDirectory;
  }
  for (const std::string& entry : specials_) {
    if (below(entry)) return EntryKind::kDirectory;
  }
  for (const std::string& entry : directories_) {
    if (below(entry)) return EntryKind::kDirectory;
  }
  ++failed_;
  return std::nullopt;
}

std::unique_ptr<InputFile> FakeFileSystem::OpenRead(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  SpendLookup();
  opened_.push_back(path);
  if (auto it = failures_.find(path); it != failures_.end()) {
    ++failed_;
    throw EInOutError(it->second, path);
  }
  if (specials_.count(path) > 0 || turned_into_pipes_.count(path) > 0) {
    ++failed_;
    throw NotRegularFileError(path);
  }
  auto it = files_.find(path);
  if (it == files_.end()) {
    ++failed_;
    throw EInOutError(io_code::kFileNotFound);
  }
  const auto failure = read_failures_.find(path);
  return std::make_unique<FakeInputFile>(it->second, path, failure == read_failures_.end() ? 0 : failure->second);
}

void FakeFileSystem::AddReadOnlyDirectory(const std::string& path) {
  AddDirectory(path);
  std::lock_guard<std::mutex> lock(mutex_);
  read_only_.insert(path);
}

void FakeFileSystem::CheckDirectory(const std::string& path, bool for_results) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Known as it stands, or with its closing separator.
  std::string dir = path;
  while (!dir.empty() && IsPathSeparator(dir.back())) dir.pop_back();
  if (files_.count(dir) > 0 || specials_.count(dir) > 0) throw NoDirectoryError(path);
  bool exists = path.empty() || directories_.count(dir) > 0;
  const auto below = [&](const std::string& entry) {
    return entry.size() > dir.size() && entry.compare(0, dir.size(), dir) == 0 &&
           IsPathSeparator(entry[dir.size()]);
  };
  for (const auto& [file, bytes] : files_) exists = exists || below(file);
  for (const std::string& d : directories_) exists = exists || below(d);
  if (!exists) throw DirectoryMissingError(path);
  if (for_results && read_only_.count(dir) > 0) throw DirectoryNotWritableError(path);
}

std::unique_ptr<OutputFile> FakeFileSystem::CreateResult(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (auto it = failures_.find(path); it != failures_.end()) throw EInOutError(it->second, path);
  if (removed_unfinished_) throw EInOutError(io_code::kAccessDenied);
  ++unfinished_;
  return std::make_unique<FakeOutputFile>(*this, path, append_limit_);
}

void FakeFileSystem::RemoveUnfinished() {
  std::lock_guard<std::mutex> lock(mutex_);
  removed_unfinished_ = true;
}

void FakeFileSystem::FailStep(const std::string& path, Step step, int code) {
  std::lock_guard<std::mutex> lock(mutex_);
  step_failures_[{path, step}] = code;
}

int FakeFileSystem::StepFailure(const std::string& path, Step step) const {
  const auto it = step_failures_.find({path, step});
  return it == step_failures_.end() ? 0 : it->second;
}

size_t FakeFileSystem::Unfinished() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return unfinished_;
}

std::unique_ptr<OutputFile> FakeFileSystem::CreateResultByPath(const std::string& path) {
  std::unique_ptr<OutputFile> file = CreateResult(path);
  // A library writes by path on a real disk: the file lies in the system's
  // temporary folder until it is committed into `results`.
  std::string disk_path;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    disk_path = Utf8(std::filesystem::temp_directory_path() /
                     ("tarnwick-fake-" + std::to_string(std::random_device{}()) + "-" +
                      std::to_string(by_path_files_++) + ".tmp"));
  }
  std::ofstream(DiskPath(disk_path), std::ios::binary);
  static_cast<FakeOutputFile*>(file.get())->WriteOnDisk(disk_path);
  return file;
}

void FakeFileSystem::FailCommitOf(const std::string& path, int code) {
  std::lock_guard<std::mutex> lock(mutex_);
  commit_failures_[path] = code;
}

void FakeFileSystem::Commit(const std::vector<OutputFile*>& files) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<FakeOutputFile*> outputs;
  for (OutputFile* file : files) outputs.push_back(static_cast<FakeOutputFile*>(file));
  const auto fail = [&](size_t first, int code, const std::string& path) {
    for (size_t i = first; i < outputs.size(); ++i) outputs[i]->Done();
    throw EInOutError(code, path);
  };
  for (FakeOutputFile* output : outputs) {
    if (const int code = StepFailure(output->Path(), Step::kFlush)) fail(0, code, output->Path());
  }
  if (removed_unfinished_) fail(0, io_code::kAccessDenied, "");
  for (FakeOutputFile* output : outputs) {
    if (auto it = commit_failures_.find(output->Path()); it != commit_failures_.end()) {
      fail(0, it->second, output->Path());
    }
  }
  for (size_t i = 0; i < outputs.size(); ++i) {
    if (const int code = StepFailure(outputs[i]->Path(), Step::kRename)) fail(i, code, outputs[i]->Path());
    results[outputs[i]->Path()] = outputs[i]->Text();
    outputs[i]->Done();
  }
}

size_t FakeFileSystem::Failed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failed_;
}

std::vector<std::string> FakeFileSystem::Listed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return listed_;
}

std::vector<std::string> FakeFileSystem::Opened() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return opened_;
}

}  // namespace tarnwick
