// Faults of the disk and of the archive, on real files: each ends the run
// with its own error line, and nothing that was on disk is lost.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "radar/hours/hour_names.h"
#include "tests/test_support.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

size_t EntryCount(const std::string& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// A run of method 3 (one day before 2 June 2016, k = 1) through the dialogue
// on the real file system; returns the console text.
std::string RunDay(FileSystem& files, const std::string& root, const std::string& result_dir) {
  return RunProgram(files, {}, "3\n2016\n6\n2\n1\n1\n" + root + "\n" + result_dir + "\n").out;
}

// A small file system of its own, mounted for the test; only root may.
class MountedDir {
 public:
  explicit MountedDir(const std::string& options) {
    if (geteuid() != 0) return;
    mounted_ = mount("tarnwick-test", dir_.path().c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~MountedDir() {
    if (mounted_) umount2(dir_.path().c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& path() const { return dir_.path(); }

 private:
  TempDir dir_;
  bool mounted_ = false;
};

class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    day = EncodeDate(2016, 6, 1);
    WriteWholeFile(HourFilePath(archive.path(), day, 5, "50"), UniformHourlyFile(9));
  }
  TempDir archive, out;
  CalendarDay day = 0;
  Charset charset;
  RealFileSystem files{charset};
};

TEST_F(FaultTest, FullDiskKeepsTheOlderResult) {
  MountedDir full("size=1m");
  if (!full.mounted()) GTEST_SKIP() << "a small tmpfs can only be mounted by root";
  const std::string result = full.path() + "VorRegIdx_160602_1.asc";
  std::ofstream(result) << "older result";
  const std::string console = RunDay(files, archive.path(), full.path());
  EXPECT_EQ(LastLine(console), "EInOutError: E/A-Fehler 112");
  EXPECT_EQ(ReadWholeFile(result), "older result");
  EXPECT_EQ(EntryCount(full.path()), 1u);
}

TEST_F(FaultTest, ResultDirectoryThatIsNotWritable) {
  MountedDir read_only("ro");
  std::string dir;
  if (read_only.mounted()) {
    dir = read_only.path();
  } else if (geteuid() != 0) {
    dir = out.path() + "locked/";
    fs::create_directory(dir);
    chmod(dir.c_str(), 0555);
  } else {
    GTEST_SKIP() << "root could not mount a read-only tmpfs";
  }
  EXPECT_EQ(LastLine(RunDay(files, archive.path(), dir)), "EInOutError: Dateizugriff verweigert");
  EXPECT_EQ(EntryCount(dir), 0u);
}

TEST_F(FaultTest, SymbolicLinksCountByTheirTarget) {
  fs::create_directory(out.path() + "target-dir");
  fs::create_directory_symlink(out.path() + "target-dir", HourFilePath(archive.path(), day, 1, "50"));
  fs::create_symlink(out.path() + "nowhere", HourFilePath(archive.path(), day, 2, "50"));
  const std::string console = RunDay(files, archive.path(), out.path());
  EXPECT_NE(console.find("Fehler in: " + HourFilePath(archive.path(), day, 1, "45")), std::string::npos);
  EXPECT_NE(console.find("Fehler in: " + HourFilePath(archive.path(), day, 2, "45")), std::string::npos);
  EXPECT_EQ(LastLine(console), "Ausgabe Vorregenindex: " + out.path() + "VorRegIdx_160602_1.asc");

  // A link loop: its properties cannot be had, the listing shows the name,
  // and the opening fails with the system's code.
  const std::string loop = HourFilePath(archive.path(), day, 3, "50");
  fs::create_symlink(loop + "-b", loop);
  fs::create_symlink(loop, loop + "-b");
  const std::string looped = RunDay(files, archive.path(), out.path());
  EXPECT_NE(looped.find(loop + "\r\nEInOutError: E/A-Fehler " + std::to_string(ELOOP)), std::string::npos)
      << looped;
}

// Only regular files are read, by the built program: a pipe, or a link to a
// device, at a name the lookup tries ends the run at once with the name as
// looked up, the link's own; the pipe is never waited on (a time limit
// would end a run that waits). A link to an hourly file is read; a folder at
// an hour's name is a missing hour. One hour of the day is there anyway.
TEST_F(FaultTest, OnlyRegularFilesAreReadByTheProgram) {
  TempDir elsewhere;
  WriteWholeFile(elsewhere.path() + "hour", UniformHourlyFile(3));
  const std::string hour7 = HourFilePath(archive.path(), day, 7, "50");
  const std::string flat7 = archive.path() + fs::path(hour7).filename().string();
  const std::string month_archive = ArchivePaths(archive.path(), day)[0][0];
  enum Make { kPipe, kLinkToDevice, kLinkToHour, kFolder };
  const struct {
    Make make;
    std::string path;
    bool dialogue;
    std::string last_line;  // of the console; on standard error for the command line
    int status;
  } cases[] = {
      {kPipe, hour7, false, "EInOutError: Keine reguläre Datei - " + hour7, 1},
      {kPipe, flat7, false, "EInOutError: Keine reguläre Datei - " + flat7, 1},
      {kLinkToDevice, month_archive, false, "EInOutError: Keine reguläre Datei - " + month_archive, 1},
      {kPipe, hour7, true, "EInOutError: Keine reguläre Datei - " + hour7, 0},
      {kLinkToHour, hour7, false, "Fehlende Stunden: 22 von 24 - " + out.path() + "VorRegIdx_160602_1.asc", 0},
      {kFolder, hour7, false, "Fehlende Stunden: 23 von 24 - " + out.path() + "VorRegIdx_160602_1.asc", 0},
  };
  const std::string program = "LC_ALL=C.UTF-8 timeout 60 '" TARNWICK_BINARY "'";
  for (const auto& c : cases) {
    switch (c.make) {
      case kPipe: ASSERT_EQ(mkfifo(c.path.c_str(), 0600), 0); break;
      case kLinkToDevice: fs::create_symlink("/dev/zero", c.path); break;
      case kLinkToHour: fs::create_symlink(elsewhere.path() + "hour", c.path); break;
      case kFolder: fs::create_directory(c.path); break;
    }
    int status = -1;
    const std::string console =
        c.dialogue ? RunCommand(program, "3\n2016\n6\n2\n1\n1\n" + archive.path() + "\n" + out.path() + "\n",
                                &status)
                   : RunCommand(program + " --method 3 --days 1 --k 1 --date 2016-06-02 --quiet --rw '" +
                                    archive.path() + "' --out '" + out.path() + "' 2>&1 >/dev/null",
                                "", &status);
    const std::vector<std::string> lines = Lines(console, c.dialogue ? "\r\n" : "\n");
    ASSERT_FALSE(lines.empty()) << c.path;
    EXPECT_EQ(lines.back(), c.last_line) << console;
    EXPECT_EQ(status, c.status) << c.last_line;
    EXPECT_EQ(EntryCount(out.path()), c.status == 0 && !c.dialogue ? 2u : 0u) << c.last_line;
    fs::remove(c.path);
    for (const auto& entry : fs::directory_iterator(out.path())) fs::remove(entry.path());
  }
}

// The built program, started with `prefix` before it (another program that
// starts it, or nothing), in the C.UTF-8 locale.
std::string Program(const std::string& prefix = "") {
  return "LC_ALL=C.UTF-8 timeout 60 " + prefix + "'" TARNWICK_BINARY "'";
}

// The console of a dialogue after its first line, whose clock time it leaves
// out.
std::string AfterBanner(const std::string& console) {
  return console.substr(std::min(console.size(), console.find('\n')));
}

// The answers of a method-3 dialogue over 1 June 2016 (k = 1).
std::string DayAnswers(const std::string& root, const std::string& result_dir) {
  return "3\n2016\n6\n2\n1\n1\n" + root + "\n" + result_dir + "\n";
}

// A folder of the tree that can be entered but not listed (mode 0300): the
// run finds its hours by their names, as it does when it can list it, and
// says and writes the same, through the dialogue and the command line.
// Root lists any folder; it runs the program without that power.
TEST_F(FaultTest, AFolderThatCannotBeListedIsReadNameByName) {
  const std::string folder = DayDirectory(archive.path(), day);
  WriteWholeFile(folder + HourFileNames(day, 9)[3], GzipBytes(UniformHourlyFile(4)));
  const std::string powerless =
      geteuid() == 0 ? "setpriv --inh-caps=-dac_override,-dac_read_search "
                       "--bounding-set=-dac_override,-dac_read_search "
                     : "";
  const std::string dialogue = Program(powerless);
  const std::string line = Program(powerless) + " --method 3 --days 1 --k 1 --date 2016-06-02 --rw '" +
                           archive.path() + "' --out '" + out.path() + "' 2>&1";
  int status = -1;
  const std::string listed = RunCommand(dialogue, DayAnswers(archive.path(), out.path()), &status);
  const std::string result = ReadWholeFile(out.path() + "VorRegIdx_160602_1.asc");
  const std::string listed_line = RunCommand(line, "", &status);
  ASSERT_EQ(status, 0) << listed_line;
  ASSERT_NE(listed.find(folder + HourFileNames(day, 9)[3]), std::string::npos) << listed;
  chmod(folder.c_str(), 0300);
  if (RunCommand(powerless + "ls '" + folder + "' 2>/dev/null >/dev/null && echo listed", "") != "") {
    chmod(folder.c_str(), 0755);
    GTEST_SKIP() << "the folder can still be listed: no setpriv to run the program without root's power";
  }
  fs::remove(out.path() + "VorRegIdx_160602_1.asc");
  const std::string unlisted = RunCommand(dialogue, DayAnswers(archive.path(), out.path()));
  const std::string unlisted_result = ReadWholeFile(out.path() + "VorRegIdx_160602_1.asc");
  const std::string unlisted_line = RunCommand(line, "", &status);
  chmod(folder.c_str(), 0755);
  EXPECT_EQ(AfterBanner(unlisted), AfterBanner(listed));
  EXPECT_EQ(unlisted_result, result);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(unlisted_line, listed_line);
}

// With the open-file limit at 3 (its standard streams) once the dialogue
// has asked its first question, no folder can be listed and no file
// opened: the run reports the hours that are not there, prints the line of
// the first file that is, and ends with the error of its opening.
TEST_F(FaultTest, TheOpenFileLimitEndsTheDialogueAtTheFirstFileThatIsThere) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' runtime in the program needs descriptors of its own (a pipe to "
                  "check memory), which the limit takes away";
#endif
  const std::string answers = DayAnswers(archive.path(), out.path());
  const std::string whole = RunCommand(Program(), answers);
  const std::string hour5 = HourFilePath(archive.path(), day, 5, "50") + "\r\n";
  ASSERT_NE(whole.find(hour5), std::string::npos) << whole;
  const std::string expected = whole.substr(0, whole.find(hour5) + hour5.size()) +
                               "EInOutError: Zu viele geöffnete Dateien\r\n";
  for (const auto& entry : fs::directory_iterator(out.path())) fs::remove(entry.path());

  int to[2], from[2];
  ASSERT_EQ(pipe2(to, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(from, O_CLOEXEC), 0);
  const char* const argv[] = {TARNWICK_BINARY, nullptr};
  const char* const envp[] = {"LC_ALL=C.UTF-8", nullptr};
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(to[0], 0);
    dup2(from[1], 1);
    dup2(from[1], 2);
    close_range(3, ~0u, 0);
    execve(TARNWICK_BINARY, const_cast<char* const*>(argv), const_cast<char* const*>(envp));
    _exit(127);
  }
  close(to[0]);
  close(from[1]);
  std::string console;
  char buffer[4096];
  ssize_t n = 0;
  while (console.find("Methode [1,2,3]: ") == std::string::npos &&
         (n = read(from[0], buffer, sizeof buffer)) > 0) {
    console.append(buffer, static_cast<size_t>(n));
  }
  const rlimit three = {3, 3};
  EXPECT_EQ(prlimit(pid, RLIMIT_NOFILE, &three, nullptr), 0);
  EXPECT_EQ(write(to[1], answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
  close(to[1]);
  while ((n = read(from[0], buffer, sizeof buffer)) > 0) console.append(buffer, static_cast<size_t>(n));
  close(from[0]);
  int status = -1;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(AfterBanner(console), AfterBanner(expected));
  EXPECT_EQ(EntryCount(out.path()), 0u);
}

TEST_F(FaultTest, NulCharacterInThePaths) {
  const std::string nul(1, '\0');
  const std::string console = RunDay(files, archive.path() + nul, out.path() + nul);
  EXPECT_NE(console.find("Fehler in: " + archive.path() + nul + "2016/06/"), std::string::npos);
  EXPECT_EQ(LastLine(console), "EInOutError: E/A-Fehler 123");
  EXPECT_EQ(EntryCount(out.path()), 0u);
}

TEST_F(FaultTest, FilesThatAreNotRadarFiles) {
  // Text without a byte 3: the header never ends.
  std::ofstream(HourFilePath(archive.path(), day, 0, "50")) << "Dies ist keine RW-Datei.\n";
  EXPECT_EQ(LastLine(RunDay(files, archive.path(), out.path())),
            "EInOutError: Versuch hinter dem Dateiende zu lesen");
  // Any file long enough is read as cells after its first byte 3.
  std::vector<uint8_t> other(2000000);
  for (size_t i = 0; i < other.size(); ++i) other[i] = static_cast<uint8_t>(i * 31 % 256);
  WriteWholeFile(HourFilePath(archive.path(), day, 0, "50"), other);
  EXPECT_EQ(LastLine(RunDay(files, archive.path(), out.path())),
            "Ausgabe Vorregenindex: " + out.path() + "VorRegIdx_160602_1.asc");
}

TEST_F(FaultTest, ADayOfTruncatedFilesStopsAtTheFirst) {
  std::vector<uint8_t> truncated = UniformHourlyFile(1);
  truncated.resize(truncated.size() / 2);
  for (int hour = 0; hour < 24; ++hour) WriteWholeFile(HourFilePath(archive.path(), day, hour, "50"), truncated);
  const std::string console = RunDay(files, archive.path(), out.path());
  EXPECT_NE(console.find(" \r\n" + HourFilePath(archive.path(), day, 0, "50") +
                         "\r\nEInOutError: Versuch hinter dem Dateiende zu lesen\r\n"),
            std::string::npos)
      << console;
  EXPECT_EQ(console.find(HourFilePath(archive.path(), day, 1, "50")), std::string::npos);
  EXPECT_EQ(EntryCount(out.path()), 0u);
}

// Peak memory stays the same however many days a run takes.
TEST(Memory, DoesNotGrowWithTheNumberOfDays) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer holds freed memory back, so peaks say nothing here";
#endif
  if (std::system("test -x /usr/bin/time") != 0) GTEST_SKIP() << "GNU time is not installed";
  TempDir archive, out;
  ASSERT_EQ(std::system((std::string(RWGEN_BINARY) + " --root '" + archive.path() +
                         "' --from 2016-01-01 --days 3 --seed 2 --missing 50").c_str()), 0);
  auto peak_kib = [&](int days) {
    const std::string answers = "3\n2016\n1\n4\n" + std::to_string(days) + "\n0.9\n" +
                                archive.path() + "\n" + out.path() + "\n";
    const std::string text = RunCommand("/usr/bin/time -f 'peak %M' " TARNWICK_BINARY " 2>&1 >/dev/null", answers);
    return std::stol(text.substr(text.rfind("peak ") + 5));
  };
  const long few = peak_kib(3), many = peak_kib(200);
  EXPECT_LT(many, few + 2048) << few << " KiB for 3 days, " << many << " KiB for 200";
  EXPECT_LT(many, 32 * 1024);
}

}  // namespace
}  // namespace tarnwick
