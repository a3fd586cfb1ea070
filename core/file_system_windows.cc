#include "core/file_system.h"

#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <optional>

#include "core/thread_sync.h"

namespace tarnwick {
namespace {

bool HoldsNul(const std::string& path) { return path.find('\0') != std::string::npos; }

std::wstring Wide(const std::string& path) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), wide.data(), n);
  return wide;
}

// The I/O error of the system's error code `code` met on `path`. The codes
// of the run-time library (100, 101, 106) are not the system's: a system
// error of that number shows as its number.
EInOutError SystemError(DWORD code, const std::string& path) {
  const int c = static_cast<int>(code);
  if (c == io_code::kReadBeyondEnd || c == io_code::kDiskFull || c == io_code::kInvalidNumber) {
    return EInOutError::WithText(c, "E/A-Fehler " + std::to_string(c));
  }
  return EInOutError(c, path);
}

// True for an error that says the entry is not there: no such name, no
// such folder on the path, a file where a folder should be, a name Windows
// does not allow. Any other failure (refused access, a sharing violation,
// no memory, a network error) says nothing about whether it is there.
bool IsMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_DIRECTORY || error == ERROR_INVALID_NAME;
}

// Whether the target of the link `path` (not a folder) is there: a file that
// can be opened, or one that another program holds without sharing it, or
// one that cannot be opened for another reason, whose opening then tells.
bool LinkTargetIsThere(const std::wstring& path) {
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return true;
  }
  return !IsMissing(GetLastError());
}

// The error `code` met on the folder `path` given for the run, naming it.
EInOutError FolderFailure(DWORD code, const std::string& path) {
  const EInOutError error = SystemError(code, path);
  const std::string text = error.what();
  const std::string tail = " - " + path;
  if (text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0) {
    return error;  // its text names the folder
  }
  return EInOutError::WithText(error.Code(), text + tail);
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string Narrow(const wchar_t* text) {
  const int length = static_cast<int>(wcslen(text));
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, narrow.data(), n, nullptr, nullptr);
  return narrow;
}

// `wide` in the system's ANSI code page, if every character has its place
// there (no "best fit" stand-in).
std::optional<std::string> InAnsiCodePage(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  // The UTF-8 code page takes every character and neither flag nor flag
  // pointer.
  const bool utf8 = GetACP() == CP_UTF8;
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL lossy = FALSE;
  BOOL* const lossy_flag = utf8 ? nullptr : &lossy;
  const int length = static_cast<int>(wide.size());
  const int n =
      WideCharToMultiByte(CP_ACP, flags, wide.data(), length, nullptr, 0, nullptr, lossy_flag);
  if (n <= 0 || lossy) return std::nullopt;
  std::string narrow(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, flags, wide.data(), length, narrow.data(), n, nullptr, nullptr);
  return narrow;
}

// The name by which a C library that opens files by a narrow name in the
// ANSI code page finds the existing file `wide`, as netCDF-C does (it
// converts the name to UTF-8 for libhdf5, which takes UTF-8). A path with a
// character that the code page lacks is given by its directory's short
// (8.3) name, which has none, and the file's own name, which the program
// made of ASCII.
std::optional<std::string> LibraryName(const std::wstring& wide) {
  if (std::optional<std::string> name = InAnsiCodePage(wide)) return name;
  const size_t slash = wide.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return std::nullopt;
  const std::wstring directory = wide.substr(0, slash + 1);
  const DWORD n = GetShortPathNameW(directory.c_str(), nullptr, 0);
  if (n == 0) return std::nullopt;
  std::wstring short_name(n, L'\0');
  const DWORD got = GetShortPathNameW(directory.c_str(), short_name.data(), n);
  if (got == 0 || got >= n) return std::nullopt;
  short_name.resize(got);
  return InAnsiCodePage(short_name + wide.substr(slash + 1));
}

class RealInputFile : public InputFile {
 public:
  RealInputFile(HANDLE handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  ~RealInputFile() override { CloseHandle(handle_); }
  RealInputFile(const RealInputFile&) = delete;
  RealInputFile& operator=(const RealInputFile&) = delete;

  // The file pointer is moved and read from, under a lock for the threads
  // that share the file: a read given its offset in an OVERLAPPED posts its
  // completion besides, which under Wine is a request to its server, served
  // one at a time for all threads. Windows serializes the reads of a file
  // opened for synchronous reading anyway.
  size_t ReadAt(uint64_t offset, void* buffer, size_t size) override {
    const std::lock_guard<Mutex> lock(mutex_);
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(handle_, at, nullptr, FILE_BEGIN)) throw SystemError(GetLastError(), path_);
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    if (ReadFile(handle_, buffer, want, &got, nullptr)) return got;
    const DWORD error = GetLastError();
    if (error == ERROR_HANDLE_EOF) return 0;
    throw SystemError(error, path_);
  }

 private:
  HANDLE handle_;
  std::string path_;
  Mutex mutex_;
};

}  // namespace

class RealOutputFile : public OutputFile {
 public:
  RealOutputFile(RealFileSystem& fs, HANDLE handle, std::string path, std::string temp,
                 std::wstring final_name)
      : fs_(fs), handle_(handle), path_(std::move(path)), temp_(std::move(temp)),
        wide_temp_(Wide(temp_)), final_(std::move(final_name)) {}
  ~RealOutputFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    if (!done_) {
      DeleteFileW(wide_temp_.c_str());
      std::lock_guard<std::mutex> lock(fs_.temps_mutex_);
      fs_.temps_.erase(temp_);
    }
  }
  RealOutputFile(const RealOutputFile&) = delete;
  RealOutputFile& operator=(const RealOutputFile&) = delete;

  void Append(const char* data, size_t size) override {
    while (size > 0) {
      DWORD wrote = 0;
      const DWORD want = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
      if (!WriteFile(handle_, data, want, &wrote, nullptr)) throw SystemError(GetLastError(), path_);
      data += wrote;
      size -= wrote;
    }
  }
  const std::string& Path() const override { return path_; }
  const std::string& TemporaryPath() const override {
    return by_path_ ? library_temp_ : OutputFile::TemporaryPath();
  }
  const std::string& TemporaryPathForHdf5() const override {
    return by_path_ ? temp_ : OutputFile::TemporaryPath();
  }

  void Close() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (handle != INVALID_HANDLE_VALUE && !CloseHandle(handle)) {
      throw SystemError(GetLastError(), path_);
    }
  }
  // Leaves the file to a library that writes it by its path, which it
  // takes in the ANSI code page. Throws EInOutError (code 123) when the
  // path has no name there.
  void HandOver() {
    Close();
    std::optional<std::string> name = LibraryName(wide_temp_);
    if (!name) throw SystemError(ERROR_INVALID_NAME, path_);
    library_temp_ = std::move(*name);
    by_path_ = true;
  }
  // Closes the file and puts its data on the disk through its temporary
  // path, as for a file that a library wrote by that path; or fails with
  // `injected` (a system error code, 0 for none).
  void Flush(DWORD injected) {
    Close();
    const HANDLE handle = CreateFileW(wide_temp_.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw Error(GetLastError());
    DWORD error = injected;
    if (error == 0 && !FlushFileBuffers(handle)) error = GetLastError();
    CloseHandle(handle);
    if (error != 0) throw Error(error);
  }
  // The file has taken its name, or its temporary file is gone; the caller
  // holds the file system's temps_mutex_.
  void Done(bool remove) {
    if (remove) {
      // A file deleted while open stays until its handle is closed.
      if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
      handle_ = INVALID_HANDLE_VALUE;
      DeleteFileW(wide_temp_.c_str());
    }
    done_ = true;
    fs_.temps_.erase(temp_);
  }
  const std::wstring& Temp() const { return wide_temp_; }
  const std::wstring& Final() const { return final_; }
  EInOutError Error(DWORD code) const { return SystemError(code, path_); }

 private:
  RealFileSystem& fs_;
  HANDLE handle_;
  std::string path_;
  std::string temp_;
  std::wstring wide_temp_, final_;
  bool done_ = false;  // committed, or removed by a failed commit
  std::string library_temp_;  // temp_ as a library opens it, once handed over
  bool by_path_ = false;
};

EInOutError ErrorFromErrno(int err, const std::string& path) {
  // Only the console's streams report through errno here.
  switch (err) {
    case ENOENT:
      return EInOutError(io_code::kFileNotFound);
    case EACCES:
      return EInOutError(io_code::kAccessDenied);
    case ENOSPC:
      return EInOutError(io_code::kDiskFullOs);
    case EPIPE:
      return SystemError(ERROR_NO_DATA, path);
    default:
      return EInOutError::WithText(err, "E/A-Fehler " + std::to_string(err));
  }
}

std::optional<std::vector<DirectoryEntry>> RealFileSystem::ListDirectory(
    const std::string& directory) {
  if (HoldsNul(directory)) return std::nullopt;
  const std::string folder = directory.empty() ? std::string(".\\") : directory;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(Wide(folder + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    // An empty directory still lists "." and ".."; a drive's empty root
    // lists nothing at all, as a folder that is not there.
    const DWORD error = GetLastError();
    if (IsMissing(error)) return std::nullopt;
    throw SystemError(error, directory);
  }
  std::vector<DirectoryEntry> entries;
  do {
    const std::string name = Narrow(found.cFileName);
    if (name == "." || name == "..") continue;
    EntryKind kind =
        (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::kDirectory : EntryKind::kFile;
    // A link counts by its target; a link to nothing is no entry.
    if (kind == EntryKind::kFile && (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        !LinkTargetIsThere(Wide(folder + name))) {
      continue;
    }
    entries.push_back({name, kind});
  } while (FindNextFileW(search, &found));
  const DWORD error = GetLastError();
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES) throw SystemError(error, directory);
  return entries;
}

std::optional<EntryKind> RealFileSystem::EntryAt(const std::string& path) {
  if (HoldsNul(path)) return std::nullopt;
  const std::wstring wide = Wide(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (IsMissing(GetLastError())) return std::nullopt;
    return EntryKind::kFile;  // whose opening then tells what is wrong
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryKind::kDirectory;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && !LinkTargetIsThere(wide)) return std::nullopt;
  return EntryKind::kFile;
}

std::unique_ptr<InputFile> RealFileSystem::OpenRead(const std::string& path) {
  if (HoldsNul(path)) throw EInOutError(io_code::kInvalidName);
  // Read only, and other programs may go on reading and writing the file.
  const HANDLE handle = CreateFileW(Wide(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw SystemError(GetLastError(), path);
  auto file = std::make_unique<RealInputFile>(handle, path);
  // Only a file on a disk is read: never a pipe or a device (a console, a
  // port), whose reads could wait.
  SetLastError(NO_ERROR);
  const DWORD type = GetFileType(handle);
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) throw SystemError(GetLastError(), path);
  if (type != FILE_TYPE_DISK) throw NotRegularFileError(path);
  return file;
}

void RealFileSystem::CheckDirectory(const std::string& path, bool for_results) {
  if (HoldsNul(path)) throw DirectoryMissingError(path);
  const std::string directory = path.empty() ? std::string(".") : path;
  const DWORD attributes = GetFileAttributesW(Wide(directory).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_DIRECTORY) throw NoDirectoryError(path);
    if (IsMissing(error)) throw DirectoryMissingError(path);
    throw FolderFailure(error, path);
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) throw NoDirectoryError(path);
  if (!for_results) return;
  // Whether a file can be created tells only a file created; it goes at
  // its closing.
  const bool closed = directory.back() == '\\' || directory.back() == '/';
  const std::string probe = directory + (closed ? "" : "\\") + ".tarnwick-" +
                            std::to_string(GetCurrentProcessId()) + "-check.tmp";
  const HANDLE handle = CreateFileW(Wide(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // These refuse files in the folder; the others (too many open files, a
    // network error) say nothing about it.
    const DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT || error == ERROR_DISK_FULL ||
        error == ERROR_HANDLE_DISK_FULL) {
      throw DirectoryNotWritableError(path);
    }
    throw FolderFailure(error, path);
  }
  CloseHandle(handle);
}

std::string RealFileSystem::TemporaryName(const std::string& path) {
  return DirectoryOf(path) + ".tarnwick-" + std::to_string(GetCurrentProcessId()) + "-" +
         std::to_string(next_temp_++) + ".tmp";
}

std::unique_ptr<OutputFile> RealFileSystem::CreateResult(const std::string& path) {
  if (HoldsNul(path)) throw EInOutError(io_code::kInvalidName);
  const std::wstring final_name = Wide(path);
  const DWORD attributes = GetFileAttributesW(final_name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    throw EInOutError(io_code::kAccessDenied);
  }
  // The new file is written under a temporary name in the same directory and
  // moved over the final name when complete, so a failed run never leaves
  // half a grid.
  for (;;) {
    const std::string temp = TemporaryName(path);
    // Created and noted at once, so that a run ending at once finds it, and
    // none is created after that. Others may read the file while it is
    // written, not write it; a run that ends at once may delete it while it
    // is open.
    std::lock_guard<std::mutex> lock(temps_mutex_);
    if (removed_unfinished_) throw EInOutError(io_code::kAccessDenied);
    const HANDLE handle = CreateFileW(Wide(temp).c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      temps_.insert(temp);
      return std::make_unique<RealOutputFile>(*this, handle, path, temp, final_name);
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS) throw SystemError(error, path);
  }
}

std::unique_ptr<OutputFile> RealFileSystem::CreateResultByPath(const std::string& path) {
  std::unique_ptr<OutputFile> file = CreateResult(path);
  static_cast<RealOutputFile*>(file.get())->HandOver();
  return file;
}

void RealFileSystem::Commit(const std::vector<OutputFile*>& files) {
  std::vector<RealOutputFile*> outputs;
  for (OutputFile* file : files) outputs.push_back(static_cast<RealOutputFile*>(file));
  const auto step = [&](CommitStep kind, const std::string& path) {
    return static_cast<DWORD>(hook_ ? hook_(kind, path) : 0);
  };
  // The files from `first` on will not take their names: their temporary
  // files go at once.
  std::unique_lock<std::mutex> lock(temps_mutex_, std::defer_lock);
  const auto give_up = [&](size_t first) {
    if (!lock.owns_lock()) lock.lock();
    for (size_t i = first; i < outputs.size(); ++i) outputs[i]->Done(true);
  };
  // Each file's data is on the disk before it replaces an older result; the
  // flushes, the longest part, come before a stop would have to wait.
  try {
    for (RealOutputFile* output : outputs) output->Flush(step(CommitStep::kFlush, output->Path()));
  } catch (const EInOutError&) {
    give_up(0);
    throw;
  }
  // From here a stop's cleanup waits until the names are all taken.
  lock.lock();
  const auto refuse = [&](int code) {
    give_up(0);
    throw EInOutError(code);
  };
  // A run that ends at once puts nothing in place any more.
  if (removed_unfinished_) refuse(io_code::kAccessDenied);
  for (RealOutputFile* output : outputs) {
    const DWORD attributes = GetFileAttributesW(output->Final().c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
      refuse(io_code::kAccessDenied);
    }
  }
  // Each new file moves over its name in one move, written through to the
  // disk: the name never lacks a file, holding the older one up to the move
  // and the new one after. NTFS keeps the move in its journal, so the
  // folder needs no flush of its own.
  for (size_t i = 0; i < outputs.size(); ++i) {
    DWORD error = step(CommitStep::kRename, outputs[i]->Path());
    if (error == 0 && !MoveFileExW(outputs[i]->Temp().c_str(), outputs[i]->Final().c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      error = GetLastError();
    }
    if (error != 0) {
      const EInOutError failure = outputs[i]->Error(error);
      give_up(i);
      throw failure;
    }
    outputs[i]->Done(false);
  }
}

void RealFileSystem::RemoveUnfinished() {
  std::lock_guard<std::mutex> lock(temps_mutex_);
  for (const std::string& temp : temps_) DeleteFileW(Wide(temp).c_str());
  temps_.clear();
  removed_unfinished_ = true;
}

}  // namespace tarnwick
