// The file-system seam. Code that touches files takes a FileSystem&, so tests
// can run it on files held in memory and make chosen files fail. Every
// failure is an EInOutError carrying the code of the situation.
//
// Threads: ListDirectory() and OpenRead() may be called from several threads
// at once, and so may ReadAt() and Bytes() on one InputFile; so may
// CreateResult(), CreateResultByPath() and the calls on different
// OutputFiles, each OutputFile being used by one thread at a time; Commit() comes from one thread at a
// time; RemoveUnfinished() may come from any thread at any moment. Every
// implementation, the test fake included, keeps this promise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "core/charset.h"
#include "core/exceptions.h"

namespace tarnwick {

/// A file opened for reading. Safe to read from several threads at once.
class InputFile {
 public:
  virtual ~InputFile() = default;
  /// Reads up to `size` bytes at `offset` into `buffer`; returns how many,
  /// 0 at the end of the file. Throws EInOutError if the read fails.
  virtual size_t ReadAt(uint64_t offset, void* buffer, size_t size) = 0;
  /// All of the file's bytes when it is held in memory, so that they can be
  /// read in place without a copy; empty for a file read from disk.
  virtual std::span<const uint8_t> Bytes() const { return {}; }
  /// True for a file that is best read straight through from its start: a
  /// read anywhere but where the last one ended starts over.
  virtual bool Sequential() const { return false; }
};

/// Reads up to `size` bytes at `offset` of `file` into `buffer`, as many
/// reads as it takes; returns how many, fewer only at the end of the file.
/// Throws EInOutError if a read fails.
size_t ReadFully(InputFile& file, uint64_t offset, void* buffer, size_t size);

/// A result file being written under a temporary name. It takes its name
/// only when FileSystem::Commit() puts it in place; destroyed before that,
/// it leaves nothing behind, and a file of that name from before stays as
/// it was.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  /// Throws EInOutError if the write fails.
  virtual void Append(const char* data, size_t size) = 0;
  /// The path the file takes when committed.
  virtual const std::string& Path() const = 0;
  /// For a file started by FileSystem::CreateResultByPath(): the path of its
  /// temporary file in the form the platform's C libraries open it by (on
  /// Windows in the ANSI code page, as netCDF-C takes it); empty for the
  /// others.
  virtual const std::string& TemporaryPath() const;
  /// The same path as libhdf5 opens a file by its name: on Windows in UTF-8,
  /// elsewhere as TemporaryPath().
  virtual const std::string& TemporaryPathForHdf5() const { return TemporaryPath(); }
};

/// What an entry of a directory is, a symbolic link counted by its target.
enum class EntryKind {
  kFile,       // a regular file, or an entry whose properties cannot be had
  kDirectory,
  kOther,      // a pipe, a device, a socket
};

struct DirectoryEntry {
  std::string name;
  EntryKind kind;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  /// The entries of the directory `directory`, a path that ends in a
  /// separator ("" for the working directory). A link counts by its target;
  /// a link whose target does not exist is left out. Nothing when the
  /// directory does not exist or cannot be listed.
  virtual std::optional<std::vector<DirectoryEntry>> ListDirectory(const std::string& directory) = 0;
  /// Throws EInOutError if the file cannot be opened for reading.
  virtual std::unique_ptr<InputFile> OpenRead(const std::string& path) = 0;
  /// Checks that `path` names an existing directory (a link counting by its
  /// target) and, `for_results`, that files can be created in it; the check
  /// leaves the directory as it was. Throws DirectoryMissingError(path),
  /// NoDirectoryError(path) or DirectoryNotWritableError(path).
  virtual void CheckDirectory(const std::string& path, bool for_results) = 0;
  /// Starts the file `path`, replacing an existing file when committed.
  /// Throws EInOutError if it cannot be created there.
  virtual std::unique_ptr<OutputFile> CreateResult(const std::string& path) = 0;
  /// As CreateResult(), for a library that writes files by their path: the
  /// temporary file is created empty and closed, and the library writes it at
  /// OutputFile::TemporaryPath() (Append() is not for such a file). Commit()
  /// and RemoveUnfinished() take it as any other. Throws EInOutError.
  virtual std::unique_ptr<OutputFile> CreateResultByPath(const std::string& path) = 0;
  /// Puts the files in place together, each under its path, replacing a file
  /// of that name: all of them, or, if one cannot take its name (a folder or
  /// a read-only or immutable file there, a full disk), none, and the files
  /// that stood at their names stay as they were. Throws EInOutError.
  virtual void Commit(const std::vector<OutputFile*>& files) = 0;
  /// Removes the temporary files of the results being written, for a run
  /// that ends at once; they can be written no further.
  virtual void RemoveUnfinished() = 0;
};

/// The system's file system; paths are converted to the locale's set.
class RealFileSystem : public FileSystem {
 public:
  explicit RealFileSystem(const Charset& charset) : charset_(charset) {}
  std::optional<std::vector<DirectoryEntry>> ListDirectory(const std::string& directory) override;
  std::unique_ptr<InputFile> OpenRead(const std::string& path) override;
  void CheckDirectory(const std::string& path, bool for_results) override;
  std::unique_ptr<OutputFile> CreateResult(const std::string& path) override;
  std::unique_ptr<OutputFile> CreateResultByPath(const std::string& path) override;
  void Commit(const std::vector<OutputFile*>& files) override;
  void RemoveUnfinished() override;

 private:
  friend class RealOutputFile;
  /// A temporary name of this process in the directory of `native`.
  std::string TemporaryName(const std::string& native);

  const Charset& charset_;
  std::atomic<unsigned> next_temp_{0};  // numbers the temporary names of this process
  std::mutex temps_mutex_;
  std::set<std::string> temps_;  // the temporary files not yet committed or removed
  bool removed_unfinished_ = false;
};

/// The I/O error for the system error number `err` met on `path`.
EInOutError ErrorFromErrno(int err, const std::string& path);

}  // namespace tarnwick
