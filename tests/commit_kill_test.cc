// The built program killed (SIGKILL, as by the system or a power loss that
// the disk survives) at moments all through a short series, over older
// results of every name. However the kill falls, every name holds its older
// file or its new one, whole; and a new result grid stands beside its new
// companions, since the grid takes its name last.
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "tests/test_support.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// Starts the program with `args`, its output to /dev/null.
pid_t Start(const std::vector<std::string>& args) {
  const pid_t pid = fork();
  if (pid == 0) {
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    std::vector<char*> argv = {const_cast<char*>(TARNWICK_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(TARNWICK_BINARY, argv.data());
    _exit(127);
  }
  return pid;
}

// Kills `pid` (none when null) and waits for it; returns whether the kill
// ended it, rather than its own end.
bool KillAndWait(pid_t pid, bool kill_it) {
  if (kill_it) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// A moment to kill at: after a time, or as soon as the folder has seen
// `renames` renames into or out of it.
struct Moment {
  std::chrono::microseconds delay{0};
  int renames = 0;
};

// Runs the program and kills it at `moment`; returns whether it was still
// running then.
bool RunAndKill(const std::vector<std::string>& args, const std::string& folder, Moment moment) {
  if (moment.renames == 0) {
    const pid_t pid = Start(args);
    std::this_thread::sleep_for(moment.delay);
    return KillAndWait(pid, true);
  }
  const int watch = inotify_init1(IN_CLOEXEC);
  inotify_add_watch(watch, folder.c_str(), IN_MOVED_TO | IN_MOVED_FROM);
  const pid_t pid = Start(args);
  int seen = 0;
  alignas(inotify_event) char buffer[65536];
  while (seen < moment.renames) {
    pollfd ready = {watch, POLLIN, 0};
    if (poll(&ready, 1, 50) == 0) {
      if (waitpid(pid, nullptr, WNOHANG) == pid) break;  // ended before
      continue;
    }
    const ssize_t n = read(watch, buffer, sizeof buffer);
    for (ssize_t at = 0; at < n && seen < moment.renames;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      ++seen;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  const bool killed = seen == moment.renames && KillAndWait(pid, true);
  close(watch);
  if (seen < moment.renames) return false;
  return killed;
}

// The results in `folder` by name, temporary files left out.
std::map<std::string, std::string> Results(const std::string& folder) {
  std::map<std::string, std::string> results;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("VorRegIdx_", 0) == 0) results[name] = ReadWholeFile(entry.path().string());
  }
  return results;
}

TEST(CommitUnderKill, EveryNameHoldsItsOlderOrItsNewFileWhole) {
  TempDir archive, out, other;
  ASSERT_EQ(std::system((std::string(RWGEN_BINARY) + " --root '" + archive.path() +
                         "' --from 2016-05-01 --days 3 --seed 8 > /dev/null")
                            .c_str()),
            0);
  std::string catchments =
      "ncols 900\nnrows 900\nxllcorner -523.4622\nyllcorner -4658.645\ncellsize 1\n";
  // Two catchments, the western and the eastern half.
  for (int row = 0; row < 900; ++row) {
    for (int col = 0; col < 900; ++col) catchments += col < 450 ? "1 " : "2 ";
    catchments += "\n";
  }
  WriteWholeFile(other.path() + "c.asc", {catchments.begin(), catchments.end()});
  const std::vector<std::string> args = {
      "--method", "3", "--days", "1", "--k", "0.9", "--date", "2016-05-02", "--until", "2016-05-04",
      "--rw", archive.path(), "--out", out.path(), "--quiet", "--valid-hours", "--png",
      "--catchments", other.path() + "c.asc"};
  // The new files, and the time of a whole run.
  const auto begin = std::chrono::steady_clock::now();
  ASSERT_FALSE(KillAndWait(Start(args), false));
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - begin);
  const std::map<std::string, std::string> fresh = Results(out.path());
  ASSERT_EQ(fresh.size(), 3u * 5 + 1);  // three events of five files, and the table
  const auto older = [](const std::string& name) { return "older " + name; };
  size_t mixed = 0;  // kills after which some names were new and some old
  size_t inside_commits = 0;
  // Moments all through the run, and right after each rename of its commits.
  constexpr int kMoments = 30;
  std::vector<Moment> moments;
  for (int moment = 1; moment <= kMoments; ++moment) moments.push_back({whole * moment / kMoments, 0});
  for (int renames = 1; renames <= static_cast<int>(fresh.size()); ++renames) moments.push_back({{}, renames});
  for (const Moment& moment : moments) {
    for (const auto& entry : fs::directory_iterator(out.path())) fs::remove(entry.path());
    for (const auto& [name, text] : fresh) {
      const std::string old = older(name);
      WriteWholeFile(out.path() + name, {old.begin(), old.end()});
    }
    const bool killed = RunAndKill(args, out.path(), moment);
    const std::string when = "killed " +
                             (moment.renames > 0 ? "at rename " + std::to_string(moment.renames)
                                                 : "after " + std::to_string(moment.delay.count()) +
                                                       " us of " + std::to_string(whole.count())) +
                             (killed ? "" : " (had ended)");
    const std::map<std::string, std::string> left = Results(out.path());
    size_t renewed = 0;
    for (const auto& [name, text] : fresh) {
      ASSERT_EQ(left.count(name), 1u) << when << ": " << name << " is absent";
      const std::string& now = left.at(name);
      EXPECT_TRUE(now == text || now == older(name)) << when << ": " << name << " is neither";
      renewed += now == text;
      if (name.size() > 4 && name.substr(name.size() - 4) == ".asc" && name.find("_hours") == std::string::npos &&
          now == text) {
        const std::string stem = name.substr(0, name.size() - 4);
        for (const char* companion : {".prj", "_hours.asc", "_hours.prj", ".png"}) {
          EXPECT_EQ(left.at(stem + companion), fresh.at(stem + companion)) << when << ": " << stem + companion;
        }
      }
    }
    mixed += renewed > 0 && renewed < fresh.size();
    // An event some of whose files are new and some old: killed inside its commit.
    std::map<std::string, int> event_renewed;
    for (const auto& [name, text] : fresh) {
      if (name.substr(name.size() - 4) != ".csv") event_renewed[name.substr(0, 18)] += left.at(name) == text;
    }
    for (const auto& [event, n] : event_renewed) inside_commits += n > 0 && n < 5;
  }
  // The kills fell all through the run, and inside commits.
  EXPECT_GE(mixed, 3u);
  EXPECT_GE(inside_commits, 3u);
}

}  // namespace
}  // namespace tarnwick
