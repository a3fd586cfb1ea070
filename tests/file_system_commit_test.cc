// The commit of the real file system on each platform: every step of it
// failing in turn, and a stop arriving at each step. Whatever happens, each
// name holds its older file or its new one, whole, and no temporary file is
// left behind.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "core/file_system.h"
#include "tests/test_support.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// Three results of one event: two names that hold older files, one that is
// new, committed in this order.
class CommitTest : public ::testing::Test {
 protected:
  CommitTest() { Reset(); }
  // The folder as before each commit: the two older files, nothing else.
  void Reset() {
    for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove_all(entry.path());
    std::ofstream(P("r.prj"), std::ios::binary) << "old prj";
    std::ofstream(P("r.asc"), std::ios::binary) << "old asc";
  }
  std::string P(const std::string& name) const { return dir.path() + name; }
  // Writes the three and commits them on `files`; on failure the folder as
  // the failed commit leaves it, the files still open, is in `at_failure`.
  void Commit(RealFileSystem& files) {
    std::vector<std::unique_ptr<OutputFile>> outputs;
    std::vector<OutputFile*> together;
    for (const std::string& name : kNames) {
      outputs.push_back(files.CreateResult(P(name)));
      const std::string text = "new " + name;
      outputs.back()->Append(text.data(), text.size());
      together.push_back(outputs.back().get());
    }
    try {
      files.Commit(together);
    } catch (const EInOutError&) {
      at_failure = Folder();
      throw;
    }
  }
  // The folder's files and their content; "" for a folder.
  std::map<std::string, std::string> Folder() const {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      found[name] = entry.is_directory() ? "" : ReadWholeFile(entry.path().string());
    }
    return found;
  }
  // The folder with the first `renamed` of the names new, the others old.
  static std::map<std::string, std::string> Expected(size_t renamed) {
    std::map<std::string, std::string> expected = {{"r.prj", "old prj"}, {"r.asc", "old asc"}};
    for (size_t i = 0; i < renamed; ++i) expected[kNames[i]] = "new " + kNames[i];
    return expected;
  }
  // The steps of a commit that goes through, as its hook sees them.
  std::vector<std::pair<CommitStep, std::string>> Steps() {
    std::vector<std::pair<CommitStep, std::string>> steps;
    RealFileSystem files(charset);
    files.SetCommitHook([&](CommitStep step, const std::string& path) {
      steps.emplace_back(step, path);
      return 0;
    });
    Commit(files);
    Reset();
    return steps;
  }
  // The names renamed before step `at`.
  static size_t RenamedBefore(const std::vector<std::pair<CommitStep, std::string>>& steps, size_t at) {
    size_t renamed = 0;
    for (size_t i = 0; i < at; ++i) renamed += steps[i].first == CommitStep::kRename;
    return renamed;
  }

  static inline const std::vector<std::string> kNames = {"r.prj", "r.png", "r.asc"};
  TempDir dir;
  Charset charset;
  std::map<std::string, std::string> at_failure;
};

// Every file is flushed before the first rename, so that no name takes a
// file whose data is not yet on the disk.
TEST_F(CommitTest, FlushesEveryFileBeforeTheFirstRename) {
  const auto steps = Steps();
  ASSERT_GE(steps.size(), 6u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(steps[i], std::pair(CommitStep::kFlush, P(kNames[i]))) << i;
    EXPECT_EQ(steps[3 + i], std::pair(CommitStep::kRename, P(kNames[i]))) << i;
  }
  for (size_t i = 6; i < steps.size(); ++i) EXPECT_EQ(steps[i].first, CommitStep::kFlushFolder) << i;
}

TEST_F(CommitTest, AFailingStepLeavesEachNameOldOrNewAndNoTemporaryFile) {
  const auto steps = Steps();
  for (size_t at = 0; at < steps.size(); ++at) {
    const std::string what = "step " + std::to_string(at) + " on " + steps[at].second;
    RealFileSystem files(charset);
    size_t calls = 0;
    files.SetCommitHook([&](CommitStep, const std::string&) { return calls++ == at ? 5 : 0; });
    try {
      Commit(files);
      ADD_FAILURE() << what << ": no error";
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.Code(), 5) << what;
    }
    EXPECT_EQ(at_failure, Expected(RenamedBefore(steps, at))) << what;
    EXPECT_EQ(Folder(), at_failure) << what;
    Reset();
  }
}

// A stop's cleanup (RemoveUnfinished(), on a thread of its own) that comes
// while the files are flushed leaves every name as it was; once the
// renames have begun it waits for the last of them.
TEST_F(CommitTest, AStopAtEachStepLeavesTheFilesAllOldOrAllNew) {
  const auto steps = Steps();
  for (size_t at = 0; at < steps.size(); ++at) {
    const std::string what = "step " + std::to_string(at) + " on " + steps[at].second;
    RealFileSystem files(charset);
    std::atomic<bool> cleaned{false};
    std::thread stop;
    size_t calls = 0;
    files.SetCommitHook([&](CommitStep, const std::string&) {
      if (calls++ == at) {
        stop = std::thread([&] {
          files.RemoveUnfinished();
          cleaned = true;
        });
        if (steps[at].first == CommitStep::kFlush) {
          stop.join();  // nothing to wait for yet
        } else {
          // Time for the cleanup to do what it would do at once.
          std::this_thread::sleep_for(std::chrono::milliseconds(30));
          EXPECT_FALSE(cleaned) << what << ": did not wait";
        }
      }
      return 0;
    });
    bool failed = false;
    try {
      Commit(files);
    } catch (const EInOutError&) {
      failed = true;
    }
    if (stop.joinable()) stop.join();
    const bool before_the_renames = steps[at].first == CommitStep::kFlush;
    EXPECT_EQ(failed, before_the_renames) << what;
    EXPECT_EQ(Folder(), Expected(before_the_renames ? 0 : kNames.size())) << what;
    Reset();
  }
}

// What would keep a name from taking its file is found before the first
// rename: the commit then changes nothing.
TEST_F(CommitTest, ANameThatCannotBeReplacedChangesNothing) {
  const struct {
    const char* what;
    void (*block)(const std::string& path);
  } blocks[] = {
      {"a folder", [](const std::string& path) {
         fs::remove(path);
         fs::create_directory(path);
       }},
      {"a read-only file", [](const std::string& path) {
         fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                         fs::perm_options::remove);
       }},
  };
  for (const auto& block : blocks) {
    RealFileSystem files(charset);
    files.SetCommitHook([&](CommitStep step, const std::string& path) {
      // Something takes the last name after its file was created.
      if (step == CommitStep::kFlush && path == P("r.asc")) block.block(path);
      return 0;
    });
    EXPECT_IN_OUT_ERROR(Commit(files), 5);
    auto expected = Expected(0);
    if (fs::is_directory(P("r.asc"))) expected["r.asc"] = "";
    EXPECT_EQ(Folder(), expected) << block.what;
    fs::permissions(P("r.asc"), fs::perms::owner_write, fs::perm_options::add);
    Reset();
  }
}

}  // namespace
}  // namespace tarnwick
