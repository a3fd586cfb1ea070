// A stopped run, as a scheduler or a user stops it: a real signal to the real
// program, at moments all through a series. It is gone within a second with
// status 128 + the signal, and leaves nothing in the result folder but whole
// results, each announced one among them.
#include "core/stop_signals.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "app/tarnwick.h"
#include "core/file_system.h"
#include "tests/test_support.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

struct Stopped {
  int status = -1;
  double seconds_after_signal = 0;
  std::string out;
};

// Runs the program with `args`, standard output to `out_file`, and sends
// `signal` after `delay` to it, or to its process group.
Stopped RunAndStop(const std::vector<std::string>& args, const std::string& out_file,
                   std::chrono::milliseconds delay, int signal, bool to_group) {
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    freopen(out_file.c_str(), "w", stdout);
    std::vector<char*> argv = {const_cast<char*>(TARNWICK_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(TARNWICK_BINARY, argv.data());
    _exit(127);
  }
  setpgid(pid, pid);
  std::this_thread::sleep_for(delay);
  const auto sent = std::chrono::steady_clock::now();
  kill(to_group ? -pid : pid, signal);
  int status = 0;
  waitpid(pid, &status, 0);
  Stopped stopped;
  stopped.seconds_after_signal =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
  stopped.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  stopped.out = ReadWholeFile(out_file);
  return stopped;
}

TEST(StopSignals, AStoppedSeriesLeavesWholeResultsOnly) {
  TempDir archive, out, logs;
  ASSERT_EQ(std::system((std::string(RWGEN_BINARY) + " --root '" + archive.path() +
                         "' --from 2016-05-01 --days 14 --seed 6")
                            .c_str()),
            0);
  const std::vector<std::string> args = {"--method", "3", "--days", "3", "--k", "0.9",
                                         "--date", "2016-05-04", "--until", "2016-05-15",
                                         "--rw", archive.path(), "--out", out.path(), "--quiet",
                                         "--grid", "1200x1100"};
  // An older result of one of the events, which must stay whole or be replaced.
  const std::string older = out.path() + "VorRegIdx_160510_3";
  // The whole run's time on this machine, to stop it all through its course.
  const auto begin = std::chrono::steady_clock::now();
  ASSERT_EQ(RunCommand("'" TARNWICK_BINARY "' " + [&] {
              std::string line;
              for (const std::string& a : args) line += "'" + a + "' ";
              return line;
            }() + "> /dev/null", ""), "");
  const double whole = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  for (const auto& entry : fs::directory_iterator(out.path())) fs::remove(entry.path());
  WriteWholeFile(older + ".asc", {'o', 'l', 'd'});
  WriteWholeFile(older + ".prj", {'o', 'l', 'd'});
  const struct {
    int signal;
    double share;  // of the whole run's time
    bool to_group;
  } stops[] = {{SIGTERM, 0.05, false}, {SIGINT, 0.25, true}, {SIGHUP, 0.45, false},
               {SIGTERM, 0.65, true}, {SIGINT, 0.85, false}};
  size_t stopped_runs = 0;
  for (const auto& stop : stops) {
    const auto delay = std::chrono::milliseconds(static_cast<int>(stop.share * whole * 1000));
    const Stopped stopped = RunAndStop(args, logs.path() + "stdout", delay, stop.signal, stop.to_group);
    const std::string when = "signal " + std::to_string(stop.signal) + " after " +
                             std::to_string(delay.count()) + " ms of " + std::to_string(whole) + " s";
    if (stopped.status == 0) continue;  // the series was done before the signal
    ++stopped_runs;
    EXPECT_EQ(stopped.status, 128 + stop.signal) << when;
    EXPECT_LT(stopped.seconds_after_signal, 1.0) << when;
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(out.path())) names.insert(entry.path().filename().string());
    for (const std::string& name : names) {
      ASSERT_EQ(name.rfind("VorRegIdx_", 0), 0u) << when << ": " << name;
      const std::string stem = name.substr(0, name.size() - 4);
      EXPECT_EQ(names.count(stem + ".asc") + names.count(stem + ".prj"), 2u) << when << ": " << name;
      if (name.size() > 4 && name.substr(name.size() - 4) == ".asc" && out.path() + stem != older) {
        EXPECT_GT(fs::file_size(out.path() + name), 2640000u) << when << ": " << name;
      }
    }
    const std::string old_asc = ReadWholeFile(older + ".asc"), old_prj = ReadWholeFile(older + ".prj");
    EXPECT_EQ(old_asc == "old", old_prj == "old") << when;
    for (const std::string& line : Lines(stopped.out, "\n")) {
      const std::string path = line.substr(line.find(": ") + 2);
      EXPECT_TRUE(fs::exists(path)) << when << ": announced " << path;
      EXPECT_NE(ReadWholeFile(path), "old") << when << ": announced " << path;
    }
  }
  EXPECT_GE(stopped_runs, 3u);
}

// A stop raised at each rename of a series' commits, in a child process
// that runs the program with its own stop signals: the run ends with 128 +
// the signal once the commit under way is whole, and leaves each event's
// files all older or all new, the event being renamed and those before it
// new, and no temporary file.
TEST(StopSignals, AStopAtEachRenameTakesEffectOnceTheCommitIsWhole) {
  TempDir archive, out;
  ASSERT_EQ(std::system((std::string(RWGEN_BINARY) + " --root '" + archive.path() +
                         "' --from 2016-05-01 --days 2 --seed 9 > /dev/null")
                            .c_str()),
            0);
  const std::vector<std::string> args = {"--method", "3", "--days", "1", "--k", "0.9",
                                         "--date", "2016-05-02", "--until", "2016-05-03",
                                         "--rw", archive.path(), "--out", out.path(), "--quiet",
                                         "--valid-hours", "--png"};
  std::string line = "'" TARNWICK_BINARY "'";
  for (const std::string& a : args) line += " '" + a + "'";
  ASSERT_EQ(RunCommand(line + " > /dev/null", ""), "");
  std::map<std::string, std::string> fresh;
  for (const auto& entry : fs::directory_iterator(out.path())) {
    fresh[entry.path().filename().string()] = ReadWholeFile(entry.path().string());
  }
  ASSERT_EQ(fresh.size(), 10u);  // two events of five files
  const int signals[] = {SIGTERM, SIGINT, SIGHUP};
  for (int rename = 1; rename <= 10; ++rename) {
    const int signal = signals[rename % 3];
    for (const auto& entry : fs::directory_iterator(out.path())) fs::remove(entry.path());
    for (const auto& [name, text] : fresh) WriteWholeFile(out.path() + name, {'o', 'l', 'd'});
    const pid_t pid = fork();
    if (pid == 0) {
      Charset utf8;
      RealFileSystem files(utf8);
      StopSignals stop([&files] { files.RemoveUnfinished(); });
      int renames = 0;
      files.SetCommitHook([&](CommitStep step, const std::string&) {
        if (step == CommitStep::kRename && ++renames == rename) kill(getpid(), signal);
        return 0;
      });
      std::istringstream in;
      std::ostringstream standard_out, standard_err;
      const DateFormats formats;
      const Seams seams{in, standard_out, standard_err, utf8, files, 3, formats, EncodeDate(2026, 12, 22),
                        nullptr, nullptr, &stop};
      RunTarnwick(args, seams);
      // The stop ends the process before this: a run that gets here has
      // outlived it.
      std::this_thread::sleep_for(std::chrono::seconds(2));
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const std::string when = "signal " + std::to_string(signal) + " at rename " + std::to_string(rename);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + signal) << when << ": status " << status;
    std::map<std::string, int> renewed;  // by event
    for (const auto& entry : fs::directory_iterator(out.path())) {
      const std::string name = entry.path().filename().string();
      ASSERT_EQ(fresh.count(name), 1u) << when << ": " << name << " is left";
      const std::string now = ReadWholeFile(entry.path().string());
      EXPECT_TRUE(now == fresh.at(name) || now == "old") << when << ": " << name;
      renewed[name.substr(0, 18)] += now == fresh.at(name);
    }
    // The event of the rename is whole, and the one after it too, old (as
    // when the stop comes at once) or new (when it comes late).
    EXPECT_EQ(renewed["VorRegIdx_160502_1"], 5) << when;
    if (rename > 5) {
      EXPECT_EQ(renewed["VorRegIdx_160503_1"], 5) << when;
    } else {
      EXPECT_TRUE(renewed["VorRegIdx_160503_1"] % 5 == 0) << when << ": " << renewed["VorRegIdx_160503_1"];
    }
  }
}

}  // namespace
}  // namespace tarnwick
