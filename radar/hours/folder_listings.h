// The folders a run looks in for its hours, each listed once per run: an
// hour's file, or an archive, is found in the listing of its folder, not by
// asking the file system for each name it may have. A folder that does not
// exist costs one call, and then lists nothing. A folder that exists but
// cannot be listed (refused access, too many open files, an I/O error) is
// no empty one: each name in it is then asked for on its own, so that the
// run finds its files, or meets their failure, as a run without listings
// would.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/file_system.h"
#include "core/thread_sync.h"

namespace tarnwick {

class FolderListings {
 public:
  explicit FolderListings(FileSystem& fs) : fs_(fs) {}

  /// What stands at `name` in the folder `directory` (which ends in a
  /// separator, or is empty for the current folder), a link counted by its
  /// target; nothing when the folder holds no entry of that name. Names
  /// match as the file system tells them apart. Safe to call from several
  /// threads at once; allocates nothing once the folder is listed.
  std::optional<EntryKind> Find(std::string_view directory, std::string_view name);
  /// The same for the full path `path`.
  std::optional<EntryKind> Find(const std::string& path);

 private:
  // Names hashed and compared as the file system tells them apart.
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const;
  };
  struct NameEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  struct Folder {
    std::once_flag listed;
    bool unlisted = false;  // there, or perhaps there, but its listing failed
    std::unordered_map<std::string, EntryKind, NameHash, NameEqual> entries;
  };
  FileSystem& fs_;
  Mutex mutex_;
  std::map<std::string, std::shared_ptr<Folder>, std::less<>> folders_;
};

}  // namespace tarnwick
