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

// The system call `call` made again for as long as a signal interrupts it.
// Not for close(): Linux releases the descriptor even then, and a second
// close could take one that another thread has just been given.
template <typename Call>
auto Retried(Call call) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

bool IsDirectory(const std::string& native) {
  struct stat st;
  return Retried([&] { return stat(native.c_str(), &st); }) == 0 && S_ISDIR(st.st_mode);
}

// True for an error that says the entry is not there: no such name, a
// component of the path that is no folder, or a path no entry can have. Any
// other failure (refused access, too many open files, an I/O error, no
// memory) says nothing about whether it is there.
bool IsMissing(int err) { return err == ENOENT || err == ENOTDIR || err == ENAMETOOLONG; }

// What `st` describes.
EntryKind KindOf(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return EntryKind::kDirectory;
  return S_ISREG(st.st_mode) ? EntryKind::kFile : EntryKind::kOther;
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

// The error `err` met on the folder `path` given for the run, naming it.
EInOutError FolderFailure(int err, const std::string& path) {
  const EInOutError error = ErrorFromErrno(err, path);
  if (error.Code() == io_code::kPathNotFound) return error;  // its text names the path
  return EInOutError::WithText(error.Code(), std::string(error.what()) + " - " + path);
}

class RealInputFile : public InputFile {
 public:
  RealInputFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~RealInputFile() override { close(fd_); }
  RealInputFile(const RealInputFile&) = delete;
  RealInputFile& operator=(const RealInputFile&) = delete;

  size_t ReadAt(uint64_t offset, void* buffer, size_t size) override {
    const ssize_t n = Retried([&] { return pread(fd_, buffer, size, static_cast<off_t>(offset)); });
    if (n < 0) throw ErrorFromErrno(errno, path_);
    return static_cast<size_t>(n);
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
    if (!done_) {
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

  // Closes the file; its bytes have reached the file system. An interrupted
  // close has released the descriptor all the same, and the flush that
  // follows reopens the file, so EINTR is no failure here.
  void Close() {
    const int fd = fd_;
    fd_ = -1;
    if (fd >= 0 && close(fd) != 0 && errno != EINTR) throw Failure(errno, path_, native_);
  }
  // Leaves the file to a library that writes it by its path.
  void HandOver() {
    Close();
    by_path_ = true;
  }
  // Closes the file and puts its data on the disk through its temporary
  // path, as for a file that a library wrote by that path; or fails with
  // `injected` (an error number, 0 for none).
  void Flush(int injected) {
    Close();
    const int fd = open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Error(errno);
    int err = injected;
    while (err == 0 && fsync(fd) != 0) {
      // A file system that cannot flush a file (EINVAL) has nothing to wait for.
      if (errno == EINVAL) break;
      if (errno != EINTR) err = errno;
    }
    close(fd);
    if (err != 0) throw Error(err);
  }
  // The file has taken its name, or its temporary file is gone; the caller
  // holds the file system's temps_mutex_.
  void Done(bool remove) {
    if (remove) {
      if (fd_ >= 0) close(fd_);
      fd_ = -1;
      unlink(temp_.c_str());
    }
    done_ = true;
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
  bool done_ = false;  // committed, or removed by a failed commit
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
  for (;;) {  // a listing that a signal interrupts is made again
    DIR* dir = nullptr;
    while ((dir = opendir(native.c_str())) == nullptr && errno == EINTR) {
    }
    if (dir == nullptr) {
      if (IsMissing(errno)) return std::nullopt;
      throw ErrorFromErrno(errno, directory);
    }
    std::vector<DirectoryEntry> entries;
    int err = 0;
    for (;;) {
      errno = 0;  // readdir() tells its end from its failure only by errno
      const dirent* entry = readdir(dir);
      if (entry == nullptr) {
        err = errno;
        break;
      }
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
          // A link counts by its target; one whose target is gone is no
          // entry, one whose properties cannot be had (a loop, refused
          // access) counts as a file, whose opening then tells what is wrong.
          struct stat st;
          const std::string path = native + (native.back() == '/' ? "" : "/") + name;
          if (Retried([&] { return stat(path.c_str(), &st); }) != 0) {
            if (errno == ENOENT) continue;
          } else {
            kind = KindOf(st);
          }
          break;
        }
        default:
          kind = EntryKind::kOther;
      }
      entries.push_back({charset_.FromNative(name), kind});
    }
    closedir(dir);
    if (err == EINTR) continue;
    if (err != 0) throw ErrorFromErrno(err, directory);
    return entries;
  }
}

std::optional<EntryKind> RealFileSystem::EntryAt(const std::string& path) {
  if (HoldsNul(path)) return std::nullopt;
  const std::string native = charset_.ToNative(path);
  struct stat st;
  if (Retried([&] { return stat(native.c_str(), &st); }) == 0) return KindOf(st);
  if (IsMissing(errno)) return std::nullopt;  // a link to nothing included
  return EntryKind::kFile;  // whose opening then tells what is wrong
}

std::unique_ptr<InputFile> RealFileSystem::OpenRead(const std::string& path) {
  if (HoldsNul(path)) throw EInOutError(io_code::kInvalidName);
  const std::string native = charset_.ToNative(path);
  // Read only, and without waiting for a writer should the name have become
  // a pipe since it was looked up; only a regular file is read, and then
  // its reads wait for their data again. A folder opens, and its reads fail.
  const int fd = Retried([&] { return open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); });
  if (fd < 0) throw Failure(errno, path, native);
  auto file = std::make_unique<RealInputFile>(fd, path);
  struct stat st;
  if (fstat(fd, &st) != 0) throw ErrorFromErrno(errno, path);
  if (KindOf(st) == EntryKind::kOther) throw NotRegularFileError(path);
  const int flags = fcntl(fd, F_GETFL);
  if (flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) throw ErrorFromErrno(errno, path);
  return file;
}

void RealFileSystem::CheckDirectory(const std::string& path, bool for_results) {
  if (HoldsNul(path)) throw DirectoryMissingError(path);
  const std::string native = path.empty() ? "." : charset_.ToNative(path);
  struct stat st;
  if (Retried([&] { return stat(native.c_str(), &st); }) != 0) {
    if (errno == ENOTDIR) throw NoDirectoryError(path);
    if (IsMissing(errno)) throw DirectoryMissingError(path);
    throw FolderFailure(errno, path);
  }
  if (!S_ISDIR(st.st_mode)) throw NoDirectoryError(path);
  if (!for_results) return;
  // Whether a file can be created tells only a file created: a read-only
  // mount, another user's folder, an immutable folder all refuse it.
  const std::string probe = native + (native.back() == '/' ? "" : "/") + ".tarnwick-" +
                            std::to_string(getpid()) + "-check.tmp";
  const int fd = Retried([&] { return open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); });
  if (fd < 0) {
    // These refuse files in the folder; the others (too many open files, an
    // I/O error) say nothing about it.
    const int err = errno;
    if (err == EACCES || err == EPERM || err == EROFS || err == ENOSPC || err == EDQUOT) {
      throw DirectoryNotWritableError(path);
    }
    throw FolderFailure(err, path);
  }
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
  if (Retried([&] { return stat(native.c_str(), &st); }) == 0) {
    // The file that would be replaced must itself be writable, as a plain
    // create would need it to be; a file without write bits is read-only
    // even for a user whom the system would let write it.
    if (S_ISDIR(st.st_mode) || (st.st_mode & 0222) == 0) {
      throw EInOutError(io_code::kAccessDenied);
    }
    if (Retried([&] { return access(native.c_str(), W_OK); }) != 0) throw Failure(errno, path, native);
  }
  // The new file is written under a temporary name in the same directory and
  // renamed when complete, so a failed run never leaves half a grid.
  for (;;) {
    const std::string temp = TemporaryName(native);
    // Created and noted at once, so that a run ending at once finds it, and
    // none is created after that.
    std::lock_guard<std::mutex> lock(temps_mutex_);
    if (removed_unfinished_) throw EInOutError(io_code::kAccessDenied);
    const int fd =
        Retried([&] { return open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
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

namespace {

// The one check of the name a result will take: a folder, or a file that is
// read-only (without write bits, or that the system does not let this user
// write, or immutable), is refused, as a plain create would refuse it.
void CheckReplaceable(const std::string& native, const std::string& path) {
  struct stat st;
  if (lstat(native.c_str(), &st) != 0) return;  // no file of that name
  if (S_ISDIR(st.st_mode) || (st.st_mode & 0222) == 0) throw EInOutError(io_code::kAccessDenied);
  if (!S_ISLNK(st.st_mode) && access(native.c_str(), W_OK) != 0) {
    throw Failure(errno, path, native);
  }
}

// Flushes the folder `native` to the disk, so that the names it now gives
// survive a loss of power. Returns the error number, 0 on success.
int FlushFolder(const std::string& native) {
  const int fd = open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = 0;
  while (fsync(fd) != 0) {
    // A file system that cannot flush a folder (EINVAL) keeps its names as it may.
    if (errno != EINTR) {
      if (errno != EINVAL) err = errno;
      break;
    }
  }
  close(fd);
  return err;
}

}  // namespace

void RealFileSystem::Commit(const std::vector<OutputFile*>& files) {
  std::vector<RealOutputFile*> outputs;
  for (OutputFile* file : files) outputs.push_back(static_cast<RealOutputFile*>(file));
  const auto step = [&](CommitStep kind, const std::string& path) { return hook_ ? hook_(kind, path) : 0; };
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
  try {
    // A run that ends at once puts nothing in place any more.
    if (removed_unfinished_) throw EInOutError(io_code::kAccessDenied);
    for (RealOutputFile* output : outputs) CheckReplaceable(output->Native(), output->Path());
  } catch (const EInOutError&) {
    give_up(0);
    throw;
  }
  // Each new file moves over its name in one rename: the name never lacks
  // a file, holding the older one up to the rename and the new one after.
  std::set<std::string> folders;
  for (size_t i = 0; i < outputs.size(); ++i) {
    int err = step(CommitStep::kRename, outputs[i]->Path());
    if (err == 0 && rename(outputs[i]->Temp().c_str(), outputs[i]->Native().c_str()) != 0) err = errno;
    if (err != 0) {
      const EInOutError error = outputs[i]->Error(err);
      give_up(i);
      throw error;
    }
    outputs[i]->Done(false);
    folders.insert(DirectoryOf(outputs[i]->Native()));
  }
  for (const std::string& folder : folders) {
    int err = step(CommitStep::kFlushFolder, charset_.FromNative(folder));
    if (err == 0) err = FlushFolder(folder);
    if (err != 0) throw Failure(err, charset_.FromNative(folder), folder);
  }
}

void RealFileSystem::RemoveUnfinished() {
  std::lock_guard<std::mutex> lock(temps_mutex_);
  for (const std::string& temp : temps_) unlink(temp.c_str());
  temps_.clear();
  removed_unfinished_ = true;
}

}  // namespace tarnwick
