#include "core/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tarnwick {
namespace {

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool IsDirectory(const std::string& native) {
  struct stat st;
  return stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool HoldsNul(const std::string& path) { return path.find('\0') != std::string::npos; }

// The error for `err` on `path` (shown to the user) whose system form is
// `native`: a missing entry is a missing file when its directory exists,
// and a missing path otherwise.
EInOutError Failure(int err, const std::string& path, const std::string& native) {
  if (err == ENOENT && !IsDirectory(DirectoryOf(native))) {
    return EInOutError(io_code::kPathNotFound, path);
  }
  return ErrorFromErrno(err, path);
}

class RealInputFile : public InputFile {
 public:
  RealInputFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~RealInputFile() override { close(fd_); }
  RealInputFile(const RealInputFile&) = delete;
  RealInputFile& operator=(const RealInputFile&) = delete;

  size_t ReadAt(uint64_t offset, void* buffer, size_t size) override {
    for (;;) {
      const ssize_t n = pread(fd_, buffer, size, static_cast<off_t>(offset));
      if (n >= 0) return static_cast<size_t>(n);
      if (errno == EINTR) continue;
      if (errno == EAGAIN) return 0;  // an empty pipe opened without waiting
      throw ErrorFromErrno(errno, path_);
    }
  }

 private:
  int fd_;
  std::string path_;
};

}  // namespace

class RealOutputFile : public OutputFile {
 public:
  RealOutputFile(RealFileSystem& fs, int fd, std::string path, std::string temp_native,
                 std::string native)
      : fs_(fs), fd_(fd), path_(std::move(path)), temp_(std::move(temp_native)),
        native_(std::move(native)) {}
  ~RealOutputFile() override {
    if (fd_ >= 0) close(fd_);
    if (!committed_) {
      unlink(temp_.c_str());
      std::lock_guard<std::mutex> lock(fs_.temps_mutex_);
      fs_.temps_.erase(temp_);
    }
  }
  RealOutputFile(const RealOutputFile&) = delete;
  RealOutputFile& operator=(const RealOutputFile&) = delete;

  void Append(const char* data, size_t size) override {
    while (size > 0) {
      const ssize_t n = write(fd_, data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw Failure(errno, path_, native_);
      }
      data += n;
      size -= static_cast<size_t>(n);
    }
  }
  const std::string& Path() const override { return path_; }
  const std::string& TemporaryPath() const override { return by_path_ ? temp_ : OutputFile::TemporaryPath(); }

  // Closes the file; its bytes have reached the file system.
  void Close() {
    const int fd = fd_;
    fd_ = -1;
    if (fd >= 0 && close(fd) != 0) throw Failure(errno, path_, native_);
  }
  // Leaves the file to a library that writes it by its path.
  void HandOver() {
    Close();
    by_path_ = true;
  }
  void Committed() {
    committed_ = true;
    std::lock_guard<std::mutex> lock(fs_.temps_mutex_);
    fs_.temps_.erase(temp_);
  }
  const std::string& Temp() const { return temp_; }
  const std::string& Native() const { return native_; }
  EInOutError Error(int err) const { return Failure(err, path_, native_); }

 private:
  RealFileSystem& fs_;
  int fd_;
  std::string path_;
  std::string temp_;
  std::string native_;
  bool committed_ = false;
  bool by_path_ = false;
};

EInOutError ErrorFromErrno(int err, const std::string& path) {
  switch (err) {
    case ENOENT:
      return EInOutError(io_code::kFileNotFound);
    case ENOTDIR:
    case ENAMETOOLONG:
      return EInOutError(io_code::kPathNotFound, path);
    case EMFILE:
    case ENFILE:
      return EInOutError(io_code::kTooManyOpenFiles);
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return EInOutError(io_code::kAccessDenied);
    case ENOSPC:
    case EDQUOT:
      return EInOutError(io_code::kDiskFullOs);
    default:
      return EInOutError::WithText(err, "E/A-Fehler " + std::to_string(err));
  }
}

std::optional<std::vector<DirectoryEntry>> RealFileSystem::ListDirectory(
    const std::string& directory) {
  if (HoldsNul(directory)) return std::nullopt;  // a name no directory can have
  const std::string native = directory.empty() ? "./" : charset_.ToNative(directory);
  DIR* dir = opendir(native.c_str());
  if (dir == nullptr) return std::nullopt;
  std::vector<DirectoryEntry> entries;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    EntryKind kind = EntryKind::kFile;
    switch (entry->d_type) {
      case DT_REG:
        break;
      case DT_DIR:
        kind = EntryKind::kDirectory;
        break;
      case DT_LNK:
      case DT_UNKNOWN: {
        // A link counts by its target; one whose target is gone is no entry,
        // one whose properties cannot be had (a loop, refused access) counts
        // as a file, whose opening then tells what is wrong.
        struct stat st;
        const std::string path = native + (native.back() == '/' ? "" : "/") + name;
        if (stat(path.c_str(), &st) != 0) {
          if (errno == ENOENT) continue;
        } else if (S_ISDIR(st.st_mode)) {
          kind = EntryKind::kDirectory;
        } else if (!S_ISREG(st.st_mode)) {
          kind = EntryKind::kOther;
        }
        break;
      }
      default:
        kind = EntryKind::kOther;
    }
    entries.push_back({charset_.FromNative(name), kind});
  }
  closedir(dir);
  return entries;
}

std::unique_ptr<InputFile> RealFileSystem::OpenRead(const std::string& path) {
  if (HoldsNul(path)) throw EInOutError(io_code::kInvalidName);
  const std::string native = charset_.ToNative(path);
  // Read only, and without waiting for a writer should the name be a pipe.
  const int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw Failure(errno, path, native);
  return std::make_unique<RealInputFile>(fd, path);
}

void RealFileSystem::CheckDirectory(const std::string& path, bool for_results) {
  if (HoldsNul(path)) throw DirectoryMissingError(path);
  const std::string native = path.empty() ? "." : charset_.ToNative(path);
  struct stat st;
  if (stat(native.c_str(), &st) != 0) {
    if (errno == ENOTDIR) throw NoDirectoryError(path);
    throw DirectoryMissingError(path);
  }
  if (!S_ISDIR(st.st_mode)) throw NoDirectoryError(path);
  if (!for_results) return;
  // Whether a file can be created tells only a file created: a read-only
  // mount, another user's folder, an immutable folder all refuse it.
  const std::string probe = native + (native.back() == '/' ? "" : "/") + ".tarnwick-" +
                            std::to_string(getpid()) + "-check.tmp";
  const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw DirectoryNotWritableError(path);
  close(fd);
  unlink(probe.c_str());
}

std::string RealFileSystem::TemporaryName(const std::string& native) {
  const size_t slash = native.rfind('/');
  const std::string prefix = slash == std::string::npos ? "" : native.substr(0, slash + 1);
  return prefix + ".tarnwick-" + std::to_string(getpid()) + "-" + std::to_string(next_temp_++) +
         ".tmp";
}

std::unique_ptr<OutputFile> RealFileSystem::CreateResult(const std::string& path) {
  if (HoldsNul(path)) throw EInOutError(io_code::kInvalidName);
  const std::string native = charset_.ToNative(path);
  struct stat st;
  if (stat(native.c_str(), &st) == 0) {
    // The file that would be replaced must itself be writable, as a plain
    // create would need it to be; a file without write bits is read-only
    // even for a user whom the system would let write it.
    if (S_ISDIR(st.st_mode) || (st.st_mode & 0222) == 0) {
      throw EInOutError(io_code::kAccessDenied);
    }
    if (access(native.c_str(), W_OK) != 0) throw Failure(errno, path, native);
  }
  // The new file is written under a temporary name in the same directory and
  // renamed when complete, so a failed run never leaves half a grid.
  for (;;) {
    const std::string temp = TemporaryName(native);
    // Created and noted at once, so that a run ending at once finds it, and
    // none is created after that.
    std::lock_guard<std::mutex> lock(temps_mutex_);
    if (removed_unfinished_) throw EInOutError(io_code::kAccessDenied);
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      temps_.insert(temp);
      return std::make_unique<RealOutputFile>(*this, fd, path, temp, native);
    }
    if (errno != EEXIST) throw Failure(errno, path, native);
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
  std::vector<std::string> kept(outputs.size());
  std::vector<bool> placed(outputs.size());
  const auto undo = [&]() {
    for (size_t i = 0; i < outputs.size(); ++i) {
      if (!kept[i].empty()) {
        rename(kept[i].c_str(), outputs[i]->Native().c_str());
      } else if (placed[i]) {
        unlink(outputs[i]->Native().c_str());
      }
    }
  };
  for (size_t i = 0; i < outputs.size(); ++i) {
    const std::string& native = outputs[i]->Native();
    struct stat st;
    if (lstat(native.c_str(), &st) != 0) continue;  // no file of that name
    if (S_ISDIR(st.st_mode) || (st.st_mode & 0222) == 0) {
      undo();
      throw EInOutError(io_code::kAccessDenied);
    }
    const std::string keep = TemporaryName(native);
    if (rename(native.c_str(), keep.c_str()) != 0) {
      const int err = errno;
      undo();
      throw outputs[i]->Error(err);
    }
    kept[i] = keep;
  }
  for (size_t i = 0; i < outputs.size(); ++i) {
    if (rename(outputs[i]->Temp().c_str(), outputs[i]->Native().c_str()) != 0) {
      const int err = errno;
      undo();
      throw outputs[i]->Error(err);
    }
    placed[i] = true;
  }
  for (size_t i = 0; i < outputs.size(); ++i) {
    if (!kept[i].empty()) unlink(kept[i].c_str());
    outputs[i]->Committed();
  }
}

void RealFileSystem::RemoveUnfinished() {
  std::lock_guard<std::mutex> lock(temps_mutex_);
  for (const std::string& temp : temps_) unlink(temp.c_str());
  temps_.clear();
  removed_unfinished_ = true;
}

}  // namespace tarnwick
