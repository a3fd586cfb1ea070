#include "radar/archives/hour_archive.h"

// The shelf of a run's archives: each read once, on a thread of its own.
namespace tarnwick {

ArchiveShelf::~ArchiveShelf() {
  // An archive read ahead that the run did not reach is still being read;
  // it must be done before what it reads into goes.
  for (auto& [path, archive] : started_) archive.wait();
}

std::shared_future<HourArchive*> ArchiveShelf::Start(const std::string& path, const Wanted& wanted) {
  if (auto it = started_.find(path); it != started_.end()) return it->second;
  std::shared_future<HourArchive*> archive =
      std::async(std::launch::async, [this, path, names = wanted()]() mutable -> HourArchive* {
        auto archive = std::make_unique<HourArchive>(fs_, path, std::move(names), HourArchive::kMarkSpacing,
                                                     HourArchive::kLongestStretch, buffers_);
        std::lock_guard<Mutex> lock(mutex_);
        archives_.push_back(std::move(archive));
        return archives_.back().get();
      }).share();
  started_.emplace(path, archive);
  return archive;
}

HourArchive& ArchiveShelf::Open(const std::string& path, const Wanted& wanted) {
  std::shared_future<HourArchive*> archive;
  {
    std::lock_guard<Mutex> lock(mutex_);
    archive = Start(path, wanted);
  }
  return *archive.get();
}

void ArchiveShelf::ReadAhead(const std::string& path, const Wanted& wanted) {
  std::lock_guard<Mutex> lock(mutex_);
  Start(path, wanted);
}

}  // namespace tarnwick
