// The one fake of the file-system seam: files held in memory, and faults
// made to order. Tests, fuzz targets and benchmarks run the program on it.
//
// Threads: ListDirectory(), OpenRead() and the reads of the files it opens may
// come from several threads at once, as the seam allows; so may
// CreateResult() and the writes of different results. The set-up calls
// (AddFile(), FailWith(), ...) and the reads of `results` and `Opened()` are
// for one thread while nothing else runs. All state is guarded by a mutex.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/file_system.h"

namespace tarnwick {

/// Thrown when a run has used up the lookups that LimitLookups() allowed;
/// it is not an error of the program and no handler of the program catches it.
struct LookupBudgetSpent {};

class FakeFileSystem : public FileSystem {
 public:
  void AddFile(const std::string& path, std::vector<uint8_t> bytes);
  /// A directory at `path` (without its closing separator): it counts as no file.
  void AddDirectory(const std::string& path);
  /// A pipe or a device at `path`: no regular file.
  void AddSpecial(const std::string& path);
  /// Makes the opening or creation of `path` fail with `code` (its text
  /// naming the path for code 3).
  void FailWith(const std::string& path, int code);
  /// The file at `path` is there when looked up and gone when opened; with
  /// `its_directory`, its directory is gone too (codes 2 and 3).
  void Vanish(const std::string& path, bool its_directory = false);
  /// A directory at `path` in which no result can be created.
  void AddReadOnlyDirectory(const std::string& path);
  /// Makes result writes fail with code 112 once `bytes` have been written.
  void FailAppendAfter(size_t bytes);
  /// After `lookups` calls of ListDirectory() and OpenRead(), each further
  /// call throws LookupBudgetSpent, so that runs asking for millions of days
  /// end quickly.
  void LimitLookups(size_t lookups);

  std::optional<std::vector<DirectoryEntry>> ListDirectory(const std::string& directory) override;
  std::unique_ptr<InputFile> OpenRead(const std::string& path) override;
  void CheckDirectory(const std::string& path, bool for_results) override;
  std::unique_ptr<OutputFile> CreateResult(const std::string& path) override;
  /// A file written by its path lies on the real disk, in the system's
  /// temporary folder, until it is committed into `results`.
  std::unique_ptr<OutputFile> CreateResultByPath(const std::string& path) override;
  void Commit(const std::vector<OutputFile*>& files) override;
  void RemoveUnfinished() override {}
  /// Makes committing `path` fail with `code`, leaving every file as it was.
  void FailCommitOf(const std::string& path, int code);

  /// Results that were committed, by path.
  std::map<std::string, std::string> results;
  /// Every path opened for reading, in order.
  std::vector<std::string> Opened() const;
  /// Every directory listed, in order.
  std::vector<std::string> Listed() const;
  /// The calls that failed: listings of folders that are not there, and
  /// openings of files that are not there or fail.
  size_t Failed() const;

 private:
  friend class FakeOutputFile;
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<const std::vector<uint8_t>>> files_;
  std::set<std::string> directories_;
  std::set<std::string> specials_;
  std::set<std::string> read_only_;
  std::map<std::string, int> commit_failures_;
  std::vector<std::string> listed_;
  std::map<std::string, int> failures_;
  std::vector<std::string> opened_;
  size_t failed_ = 0;
  size_t append_limit_ = SIZE_MAX;
  size_t lookups_left_ = SIZE_MAX;
  size_t by_path_files_ = 0;  // numbers the files written by their path
  void SpendLookup();  // the caller holds mutex_
};

}  // namespace tarnwick
