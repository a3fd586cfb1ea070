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
    if (!committed_) {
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
  void Committed() {
    committed_ = true;
    std::lock_guard<std::mutex> lock(fs_.temps_mutex_);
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
  std::string library_temp_;  // temp_ as a library opens it, once handed over
  bool committed_ = false;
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
  const std::string pattern = (directory.empty() ? std::string(".\\") : directory) + "*";
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(Wide(pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    // An empty directory still lists "." and ".."; nothing at all means
    // the directory is not there.
    return std::nullopt;
  }
  std::vector<DirectoryEntry> entries;
  do {
    const std::string name = Narrow(found.cFileName);
    if (name == "." || name == "..") continue;
    EntryKind kind =
        (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::kDirectory : EntryKind::kFile;
    if (kind == EntryKind::kFile && (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      // A link counts by its target: a file that can be opened, or one that
      // another program holds without sharing it; a link to nothing is no
      // entry.
      const std::wstring path = Wide((directory.empty() ? std::string(".\\") : directory) + name);
      const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
      } else if (const DWORD error = GetLastError();
                 error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
        continue;
      }
    }
    entries.push_back({name, kind});
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return entries;
}

std::unique_ptr<InputFile> RealFileSystem::OpenRead(const std::string& path) {
  if (HoldsNul(path)) throw EInOutError(io_code::kInvalidName);
  // Read only, and other programs may go on reading and writing the file.
  const HANDLE handle = CreateFileW(Wide(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw SystemError(GetLastError(), path);
  return std::make_unique<RealInputFile>(handle, path);
}

void RealFileSystem::CheckDirectory(const std::string& path, bool for_results) {
  if (HoldsNul(path)) throw DirectoryMissingError(path);
  const std::string directory = path.empty() ? std::string(".") : path;
  const DWORD attributes = GetFileAttributesW(Wide(directory).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) throw DirectoryMissingError(path);
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) throw NoDirectoryError(path);
  if (!for_results) return;
  // Whether a file can be created tells only a file created; it goes at
  // its closing.
  const bool closed = directory.back() == '\\' || directory.back() == '/';
  const std::string probe = directory + (closed ? "" : "\\") + ".tarnwick-" +
                            std::to_string(GetCurrentProcessId()) + "-check.tmp";
  const HANDLE handle = CreateFileW(Wide(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw DirectoryNotWritableError(path);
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
  for (RealOutputFile* output : outputs) output->Close();
  // The files that stand at the names are kept under temporary names until
  // all the new ones have taken theirs, and put back if one cannot.
  std::vector<std::wstring> kept(outputs.size());
  std::vector<bool> placed(outputs.size());
  const auto undo = [&]() {
    for (size_t i = 0; i < outputs.size(); ++i) {
      if (!kept[i].empty()) {
        MoveFileExW(kept[i].c_str(), outputs[i]->Final().c_str(), MOVEFILE_REPLACE_EXISTING);
      } else if (placed[i]) {
        DeleteFileW(outputs[i]->Final().c_str());
      }
    }
  };
  for (size_t i = 0; i < outputs.size(); ++i) {
    const DWORD attributes = GetFileAttributesW(outputs[i]->Final().c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) continue;  // no file of that name
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
      undo();
      throw EInOutError(io_code::kAccessDenied);
    }
    const std::wstring keep = Wide(TemporaryName(outputs[i]->Path()));
    if (!MoveFileExW(outputs[i]->Final().c_str(), keep.c_str(), 0)) {
      const DWORD error = GetLastError();
      undo();
      throw outputs[i]->Error(error);
    }
    kept[i] = keep;
  }
  for (size_t i = 0; i < outputs.size(); ++i) {
    if (!MoveFileExW(outputs[i]->Temp().c_str(), outputs[i]->Final().c_str(), MOVEFILE_REPLACE_EXISTING)) {
      const DWORD error = GetLastError();
      undo();
      throw outputs[i]->Error(error);
    }
    placed[i] = true;
  }
  for (size_t i = 0; i < outputs.size(); ++i) {
    if (!kept[i].empty()) DeleteFileW(kept[i].c_str());
    outputs[i]->Committed();
  }
}

void RealFileSystem::RemoveUnfinished() {
  std::lock_guard<std::mutex> lock(temps_mutex_);
  for (const std::string& temp : temps_) DeleteFileW(Wide(temp).c_str());
  temps_.clear();
  removed_unfinished_ = true;
}

}  // namespace tarnwick
