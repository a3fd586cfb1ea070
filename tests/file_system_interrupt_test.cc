// The seam's system calls interrupted by a signal (EINTR): each is made
// again, and a run says and writes what it does uninterrupted. This test
// program is linked with the calls wrapped (ld --wrap): a wrapper fails the
// next calls of its function with EINTR while it has interruptions left,
// and passes every other call on unchanged. The wrappers can be told only
// through these counters, the one mutable state at namespace scope.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <filesystem>

#include "core/file_system.h"
#include "radar/hours/hour_names.h"
#include "tests/test_support.h"

namespace {

enum Call { kOpen, kOpendir, kReaddir, kStat, kAccess, kPread, kWrite, kCalls };
const char* const kCallNames[kCalls] = {"open", "opendir", "readdir", "stat", "access", "pread", "write"};
std::atomic<int> interruptions_left[kCalls];

// True when this call of `call` is to fail with EINTR.
bool Interrupted(Call call) {
  int left = interruptions_left[call].load();
  while (left > 0) {
    if (interruptions_left[call].compare_exchange_weak(left, left - 1)) {
      errno = EINTR;
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" {
int __real_open(const char* path, int flags, ...);
DIR* __real_opendir(const char* path);
dirent* __real_readdir(DIR* dir);
int __real_stat(const char* path, struct stat* st);
int __real_access(const char* path, int mode);
ssize_t __real_pread(int fd, void* buffer, size_t size, off_t offset);
ssize_t __real_write(int fd, const void* data, size_t size);

int __wrap_open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  return Interrupted(kOpen) ? -1 : __real_open(path, flags, mode);
}
DIR* __wrap_opendir(const char* path) { return Interrupted(kOpendir) ? nullptr : __real_opendir(path); }
dirent* __wrap_readdir(DIR* dir) { return Interrupted(kReaddir) ? nullptr : __real_readdir(dir); }
int __wrap_stat(const char* path, struct stat* st) { return Interrupted(kStat) ? -1 : __real_stat(path, st); }
int __wrap_access(const char* path, int mode) { return Interrupted(kAccess) ? -1 : __real_access(path, mode); }
ssize_t __wrap_pread(int fd, void* buffer, size_t size, off_t offset) {
  return Interrupted(kPread) ? -1 : __real_pread(fd, buffer, size, offset);
}
ssize_t __wrap_write(int fd, const void* data, size_t size) {
  return Interrupted(kWrite) ? -1 : __real_write(fd, data, size);
}
}

namespace tarnwick {
namespace {

// A method-3 dialogue over 1 June 2016 on the machine's file system, with
// `interruptions` of each call; returns its console after the banner's
// first line (which holds the clock time) and its result.
std::pair<std::string, std::string> RunDay(const std::string& root, const std::string& out,
                                           int interruptions) {
  Charset charset;
  RealFileSystem files(charset);
  for (auto& left : interruptions_left) left = interruptions;
  const std::string console = RunProgram(files, {}, "3\n2016\n6\n2\n1\n1\n" + root + "\n" + out + "\n").out;
  for (int call = 0; call < kCalls; ++call) {
    EXPECT_EQ(interruptions_left[call].exchange(0), 0) << kCallNames[call] << " was not made that often";
  }
  // The second run replaces the first one's result.
  return {console.substr(console.find('\n')), ReadWholeFile(out + "VorRegIdx_160602_1.asc")};
}

TEST(InterruptedCalls, AreMadeAgainAndTheRunIsTheSame) {
  TempDir root, out;
  const CalendarDay day = EncodeDate(2016, 6, 1);
  WriteWholeFile(HourFilePath(root.path(), day, 5, "50"), UniformHourlyFile(9));
  WriteWholeFile(DayDirectory(root.path(), day) + HourFileNames(day, 7)[3], GzipBytes(UniformHourlyFile(4)));
  // A link, whose kind the listing asks for.
  std::filesystem::create_symlink(HourFilePath(root.path(), day, 5, "50"), HourFilePath(root.path(), day, 8, "50"));
  const auto uninterrupted = RunDay(root.path(), out.path(), 0);
  ASSERT_NE(uninterrupted.first.find(HourFilePath(root.path(), day, 8, "50")), std::string::npos)
      << uninterrupted.first;
  ASSERT_FALSE(uninterrupted.second.empty());
  const auto interrupted = RunDay(root.path(), out.path(), 3);
  EXPECT_EQ(interrupted.first, uninterrupted.first);
  EXPECT_EQ(interrupted.second, uninterrupted.second);
}

// The calls of the seam one by one: each meets its interruptions and gives
// what it gives uninterrupted.
TEST(InterruptedCalls, EachCallOfTheSeamIsMadeAgain) {
  TempDir dir;
  Charset charset;
  RealFileSystem fs(charset);
  WriteWholeFile(dir.path() + "file", {1, 2, 3});
  std::filesystem::create_symlink(dir.path() + "file", dir.path() + "link");
  for (auto& left : interruptions_left) left = 2;
  const auto listing = fs.ListDirectory(dir.path());
  ASSERT_TRUE(listing);
  EXPECT_EQ(listing->size(), 2u);
  EXPECT_EQ(fs.EntryAt(dir.path() + "link"), EntryKind::kFile);
  EXPECT_EQ(fs.EntryAt(dir.path() + "absent"), std::nullopt);
  uint8_t bytes[8];
  EXPECT_EQ(fs.OpenRead(dir.path() + "file")->ReadAt(1, bytes, sizeof bytes), 2u);
  fs.CheckDirectory(dir.path(), true);
  auto result = fs.CreateResult(dir.path() + "file");
  result->Append("new", 3);
  fs.Commit({result.get()});
  EXPECT_EQ(ReadWholeFile(dir.path() + "file"), "new");
  for (int call = 0; call < kCalls; ++call) {
    EXPECT_EQ(interruptions_left[call].exchange(0), 0) << kCallNames[call] << " was not made that often";
  }
}

}  // namespace
}  // namespace tarnwick
