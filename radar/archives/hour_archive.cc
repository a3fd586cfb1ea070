#include "radar/archives/hour_archive.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/exceptions.h"
#include "core/memory_file.h"
#include "core/path.h"
#include "core/platform.h"
#include "radar/archives/tar_reader.h"
#include "radar/compression/unpack.h"

namespace tarnwick {
namespace {

// A member of a plain tar, read in place.
class SliceInputFile : public InputFile {
 public:
  SliceInputFile(std::shared_ptr<InputFile> file, uint64_t offset, uint64_t size)
      : file_(std::move(file)), offset_(offset), size_(size) {}
  size_t ReadAt(uint64_t offset, void* buffer, size_t size) override {
    if (offset >= size_) return 0;
    return file_->ReadAt(offset_ + offset, buffer,
                         static_cast<size_t>(std::min<uint64_t>(size, size_ - offset)));
  }

 private:
  std::shared_ptr<InputFile> file_;
  uint64_t offset_, size_;
};

// A member held in memory: a stretch of a buffer that it may share with
// the other members unpacked with it, which goes when the last of them goes.
class KeptInputFile : public InputFile {
 public:
  explicit KeptInputFile(HourArchive::KeptBytes bytes) : bytes_(std::move(bytes)) {}
  size_t ReadAt(uint64_t offset, void* buffer, size_t size) override {
    if (offset >= bytes_.size) return 0;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(size, bytes_.size - offset));
    std::memcpy(buffer, Bytes().data() + offset, n);
    return n;
  }
  std::span<const uint8_t> Bytes() const override {
    return {bytes_.buffer.get() + bytes_.offset, bytes_.size};
  }

 private:
  HourArchive::KeptBytes bytes_;
};

// The day an hourly file's base name stamps (`<yy><mm><dd>` of
// `...-<yy><mm><dd><hh><mi>-dwd---bin...`); a name of another shape is a day
// of its own.
std::string_view DayOfName(std::string_view name) {
  const size_t end = name.rfind("-dwd---bin");
  if (end == std::string_view::npos || end < 5) return name;
  const size_t start = name.rfind('-', end - 1);
  if (start == std::string_view::npos || end - start < 6) return name;
  return name.substr(start + 1, end - 4 - (start + 1));
}

}  // namespace

// A member larger than any hourly file, unpacked as it is read: reading on
// from where the last read ended goes on in the stream, any other read
// starts from the member's mark again.
class HourArchive::StreamedMember : public InputFile {
 public:
  StreamedMember(const HourArchive& archive, size_t member)
      : archive_(archive), member_(archive.members_[member]),
        mark_(archive.compression_ == Compression::kGzip
                  ? archive.stretches_[0]->mark.get()
                  : nullptr) {
    for (const auto& stretch : archive.stretches_) {
      if (stretch->first <= member && member < stretch->end) mark_ = stretch->mark.get();
    }
  }
  size_t ReadAt(uint64_t offset, void* buffer, size_t size) override {
    std::lock_guard<Mutex> lock(mutex_);
    if (offset >= member_.size) return 0;
    if (!stream_ || offset != position_) {
      stream_ = archive_.Stream(mark_);
      const uint64_t gap = member_.data_offset + offset - stream_->Position();
      if (stream_->Skip(gap) != gap) throw DamagedFileError(archive_.path_);
      position_ = offset;
    }
    const size_t want = static_cast<size_t>(std::min<uint64_t>(size, member_.size - offset));
    const size_t n = stream_->Read(static_cast<uint8_t*>(buffer), want);
    if (n != want) throw DamagedFileError(archive_.path_);  // changed since it was checked
    position_ += n;
    return n;
  }
  bool Sequential() const override { return true; }

 private:
  const HourArchive& archive_;
  const Member& member_;
  const GzipByteStream::Mark* mark_;
  Mutex mutex_;
  std::unique_ptr<ByteStream> stream_;
  uint64_t position_ = 0;
};

std::unique_ptr<ByteStream> HourArchive::Stream(const GzipByteStream::Mark* mark) const {
  switch (compression_) {
    case Compression::kGzip:
      return mark ? std::make_unique<GzipByteStream>(*file_, path_, *mark)
                  : std::make_unique<GzipByteStream>(*file_, path_);
    case Compression::kBzip2:
      return Bunzip2Stream(*file_, path_);
    default:
      return std::make_unique<FileByteStream>(*file_);
  }
}

std::shared_ptr<uint8_t[]> HourArchive::Buffers::Take(const std::shared_ptr<Buffers>& buffers,
                                                      uint64_t size) {
  std::unique_ptr<uint8_t[]> buffer;
  if (size == kChunk) {
    std::lock_guard<Mutex> lock(buffers->mutex_);
    if (!buffers->spares_.empty()) {
      buffer = std::move(buffers->spares_.back());
      buffers->spares_.pop_back();
    }
  }
  if (!buffer) buffer = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(size));
  return std::shared_ptr<uint8_t[]>(buffer.release(), [buffers, size](uint8_t* bytes) {
    buffers->Give(std::unique_ptr<uint8_t[]>(bytes), size);
  });
}

void HourArchive::Buffers::Give(std::unique_ptr<uint8_t[]> buffer, uint64_t size) {
  if (size != kChunk) return;
  std::lock_guard<Mutex> lock(mutex_);
  if (spares_.size() < kSpareChunks) spares_.push_back(std::move(buffer));
}

bool HourArchive::Keep(uint64_t bytes) {
  uint64_t kept = kept_bytes_.load();
  do {
    if (kept + bytes > kKeptBudget) return false;
  } while (!kept_bytes_.compare_exchange_weak(kept, kept + bytes));
  return true;
}

void HourArchive::Kept(uint64_t bytes) { kept_bytes_ -= bytes; }

HourArchive::HourArchive(FileSystem& fs, std::string path, std::unordered_set<std::string> wanted,
                         uint64_t mark_spacing, uint64_t longest_stretch,
                         std::shared_ptr<Buffers> buffers)
    : path_(std::move(path)), buffers_(std::move(buffers)) {
  CheckPathLength(path_);
  file_ = fs.OpenRead(path_);
  uint8_t magic[4] = {};
  const size_t n = ReadFully(*file_, 0, magic, sizeof magic);
  if (n == 0) throw DamagedFileError(path_);  // an archive of nothing is no archive
  compression_ = DetectCompression(magic, n);
  const std::unique_ptr<ByteStream> stream = Stream(nullptr);
  GzipByteStream* gzip =
      compression_ == Compression::kGzip ? static_cast<GzipByteStream*>(stream.get()) : nullptr;
  // The whole archive, its structure checked and every regular member
  // noted; in a gzip-compressed one, a mark where the data of a member the
  // run may read begins, if it stamps another day than the member after
  // the last mark, or lies `longest_stretch` beyond it, and at least
  // `mark_spacing` of the stream after it; of a bzip2 one, such members kept
  // as far as the budget allows.
  TarReader tar(*stream, path_);
  stretches_.push_back(std::make_unique<Stretch>());  // from the start
  uint64_t last_mark = 0;
  std::string last_day;  // of the member after the last mark
  while (const std::optional<TarMember> member = tar.Next()) {
    if (!member->IsRegularFile()) continue;
    const std::string base = member->BaseName();
    const bool may_read = wanted.count(base) > 0;
    const uint64_t distance = member->data_offset - last_mark;
    if (gzip && may_read && distance >= mark_spacing &&
        (DayOfName(base) != last_day || distance >= longest_stretch) &&
        stretches_.size() < kMostMarks) {
      stretches_.back()->end = members_.size();
      stretches_.push_back(std::make_unique<Stretch>());
      stretches_.back()->first = members_.size();
      stretches_.back()->mark = gzip->MarkHere();
      last_mark = member->data_offset;
      last_day = DayOfName(base);
    }
    if (compression_ == Compression::kBzip2 && may_read && member->size <= kWholeMember &&
        Keep(member->size)) {
      const std::shared_ptr<uint8_t[]> buffer = std::make_shared_for_overwrite<uint8_t[]>(member->size);
      if (stream->Read(buffer.get(), member->size) != member->size) throw DamagedFileError(path_);
      KeptBytes bytes{buffer, 0, member->size};
      std::map<size_t, KeptBytes>& kept = stretches_.back()->kept;
      if (auto old = by_name_.find(base); old != by_name_.end()) {
        if (auto k = kept.find(old->second); k != kept.end()) {
          Kept(k->second.size);
          kept.erase(k);
        }
      }
      kept.emplace(members_.size(), std::move(bytes));
    }
    by_name_[base] = members_.size();
    members_.push_back({base, member->data_offset, member->size});
  }
  stretches_.back()->end = members_.size();
  wanted_ = std::make_unique<std::atomic<bool>[]>(members_.size());
  // A compressed archive is checked to the end of its stream.
  stream->Skip(UINT64_MAX);
}

HourArchive::~HourArchive() = default;

std::optional<size_t> HourArchive::Find(const HourNames& names) const {
  for (const std::string& name : names) {
    if (auto it = by_name_.find(name); it != by_name_.end()) return it->second;
  }
  return std::nullopt;
}

void HourArchive::Want(size_t member) { wanted_[member] = true; }

HourArchive::Stretch& HourArchive::StretchOf(size_t member) {
  auto after = std::upper_bound(stretches_.begin() + 1, stretches_.end(), member,
                                [](size_t m, const std::unique_ptr<Stretch>& s) { return m < s->first; });
  return **std::prev(after);
}

std::unique_ptr<InputFile> HourArchive::OpenMember(size_t member) {
  const Member& m = members_[member];
  if (compression_ == Compression::kNone) return std::make_unique<SliceInputFile>(file_, m.data_offset, m.size);
  if (m.size > kMaxUnpackedSize) throw DamagedFileError(path_ + kPathSeparator + m.name);
  Stretch& stretch = StretchOf(member);
  std::lock_guard<Mutex> lock(stretch.mutex);
  wanted_[member] = false;
  if (auto it = stretch.kept.find(member); it != stretch.kept.end()) {
    KeptBytes bytes = std::move(it->second);
    stretch.kept.erase(it);
    Kept(bytes.size);
    return std::make_unique<KeptInputFile>(std::move(bytes));
  }
  if (m.size > kWholeMember || compression_ == Compression::kBzip2) {
    return std::make_unique<StreamedMember>(*this, member);
  }
  // From the stretch's mark, or from the start, through this member and
  // the wanted ones of the stretch that the budget allows, one after the
  // other into chunks: those are kept for their opening.
  std::vector<size_t> take;
  for (size_t i = stretch.first; i < stretch.end; ++i) {
    if (i == member || (wanted_[i] && members_[i].size <= kWholeMember && !stretch.kept.contains(i) &&
                        Keep(members_[i].size))) {
      take.push_back(i);
    }
  }
  const std::unique_ptr<ByteStream> stream = Stream(stretch.mark.get());
  KeptBytes result;
  std::shared_ptr<uint8_t[]> chunk;
  uint64_t chunk_size = 0, at = 0;
  for (size_t i : take) {
    const Member& other = members_[i];
    if (!chunk || at + other.size > chunk_size) {
      chunk_size = std::max(Buffers::kChunk, other.size);
      chunk = Buffers::Take(buffers_, chunk_size);
      at = 0;
    }
    const uint64_t gap = other.data_offset - stream->Position();
    const size_t size = static_cast<size_t>(other.size);
    if (stream->Skip(gap) != gap || stream->Read(chunk.get() + at, size) != size) {
      throw DamagedFileError(path_);  // the file has changed since it was checked
    }
    KeptBytes bytes{chunk, at, other.size};
    at += other.size;
    if (i == member) {
      result = std::move(bytes);
    } else {
      stretch.kept.emplace(i, std::move(bytes));
    }
  }
  return std::make_unique<KeptInputFile>(std::move(result));
}

ArchiveHourSource::ArchiveHourSource(HourArchive& archive, size_t member)
    : HourSource(archive.Path() + kPathSeparator + archive.MemberName(member)),
      archive_(archive), member_(member) {
  archive_.Want(member_);
}

}  // namespace tarnwick
