// An archive of hourly files as the weather service ships them: a tar of a
// month's binary hours, usually gzip-compressed, whose members are usually
// gzip-compressed themselves (historical/bin/<yyyy>/RW<yyyy><mm>.tar.gz), or
// of a day's HDF5 hours (RW-hdf5-<yymmdd>.tar.gz). Its compression (none,
// gzip or bzip2) is recognised by its content.
//
// An archive is read to its end once, when the run first needs it: that
// checks all of it and finds its members, which may come in any order. The
// members that the run reads are then taken from it: from a plain tar by
// their offset; from a gzip-compressed one by unpacking again from the
// nearest mark that the first pass left before the member. The first pass
// leaves a mark where the day of the members changes, so that an archive
// in time order has one mark a day (some 40 KiB each) and the stretch from
// one mark to the next holds a day's hours. A stretch is unpacked once for
// all the members in it that are wanted at the time (the hours of the day
// being read), into chunks of memory that they share: they wait in them,
// packed, until they are opened, and a chunk goes when the last of its
// members is read (or is kept for the next members, whose pages are then
// touched already). A bzip2 stream
// cannot be entered at a mark: the members the run may read are kept from
// the first pass. What an archive holds in memory is bounded whatever it
// holds: marks only before members the run may read, kept members up to a
// budget, members larger than an hourly file read as a stream.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/file_system.h"
#include "core/thread_sync.h"
#include "radar/compression/byte_stream.h"
#include "radar/compression/compression.h"
#include "radar/hours/hour_names.h"
#include "radar/hours/hour_source.h"

namespace tarnwick {

class HourArchive {
 public:
  /// The chunks of memory that stretches are unpacked into, shared by the
  /// archives of a run: a chunk holds members one after the other and goes
  /// when the last of them is read; a few are kept for the next members, so
  /// that these go into memory already touched. Safe to use from several
  /// threads at once.
  class Buffers {
   public:
    /// The size of a chunk: a few of the largest hourly files, far fewer
    /// than a day's.
    static constexpr uint64_t kChunk = 2 << 20;
    /// A chunk (or, for `size` other than kChunk, a buffer of `size` bytes),
    /// given back when the last holder of it lets go.
    static std::shared_ptr<uint8_t[]> Take(const std::shared_ptr<Buffers>& buffers, uint64_t size);

   private:
    // Chunks kept for the next members at most.
    static constexpr size_t kSpareChunks = 5;
    void Give(std::unique_ptr<uint8_t[]> buffer, uint64_t size);
    Mutex mutex_;
    std::vector<std::unique_ptr<uint8_t[]>> spares_;
  };

  /// The least distance in a compressed archive's unpacked stream between
  /// two marks. A mark holds about 40 KiB.
  static constexpr uint64_t kMarkSpacing = 256 << 10;
  /// Marks come where the members' day changes (a day's hours are unpacked
  /// together), and within a day's members only this far apart: a member
  /// is read from at most this far before it.
  static constexpr uint64_t kLongestStretch = 16 << 20;
  /// Members up to this size are unpacked whole when opened; larger ones,
  /// which no hourly file is, are read as a stream.
  static constexpr uint64_t kWholeMember = 2 << 20;
  /// Wanted members kept unpacked (or, of a bzip2 archive, from the first
  /// pass) at most, in bytes.
  static constexpr uint64_t kKeptBudget = 24 << 20;
  /// Marks at most: 16 MiB of them, enough for a stream of 100 MB whose
  /// days are mixed up; a month archive in time order takes one a day.
  static constexpr size_t kMostMarks = 400;

  /// Reads the archive at `path` to its end; `wanted` holds the base names of
  /// the members the run may read. Throws EInOutError: DamagedFileError(path)
  /// if it is empty, or its compression or its tar structure is damaged
  /// anywhere; 3 for a path of more than 259 characters; and the opening's
  /// and reading's codes.
  HourArchive(FileSystem& fs, std::string path, std::unordered_set<std::string> wanted,
              uint64_t mark_spacing = kMarkSpacing, uint64_t longest_stretch = kLongestStretch,
              std::shared_ptr<Buffers> buffers = std::make_shared<Buffers>());
  ~HourArchive();
  HourArchive(const HourArchive&) = delete;
  HourArchive& operator=(const HourArchive&) = delete;

  const std::string& Path() const { return path_; }
  /// The member that holds the hour: the first of `names` that the archive
  /// holds as a regular file, by base name; a later member of a name
  /// replaces an earlier one, as unpacking the archive would.
  std::optional<size_t> Find(const HourNames& names) const;
  const std::string& MemberName(size_t member) const { return members_[member].name; }
  /// Notes that `member` will be opened soon, so that unpacking a member
  /// near it also keeps this one. Safe to call from several threads at once.
  void Want(size_t member);
  /// The member's bytes as stored: in memory, or, beyond kWholeMember, as a
  /// stream (InputFile::Sequential()). Safe to call from several threads at
  /// once. Throws EInOutError for a failed read, DamagedFileError naming
  /// the member for one beyond any hourly file's size.
  std::unique_ptr<InputFile> OpenMember(size_t member);

  /// A member's bytes: `size` of them at `offset` of a buffer that the
  /// members unpacked with it share.
  struct KeptBytes {
    std::shared_ptr<const uint8_t[]> buffer;
    uint64_t offset = 0;
    uint64_t size = 0;
  };

 private:
  class StreamedMember;
  struct Member {
    std::string name;  // base name
    uint64_t data_offset;
    uint64_t size;
  };
  // The members whose data starts between two marks (or before the first):
  // members [first, end). Unpacking it is done by one thread at a time.
  struct Stretch {
    size_t first = 0, end = 0;
    std::shared_ptr<const GzipByteStream::Mark> mark;  // where members[first] starts; none for the first
    Mutex mutex;
    std::map<size_t, KeptBytes> kept;  // wanted members unpacked, not yet opened
  };
  Stretch& StretchOf(size_t member);
  // A stream of the archive's content from its start, or from `mark`.
  std::unique_ptr<ByteStream> Stream(const GzipByteStream::Mark* mark) const;
  // Notes `bytes` more kept; false when that would exceed kKeptBudget.
  bool Keep(uint64_t bytes);
  void Kept(uint64_t bytes);  // `bytes` no longer kept

  std::string path_;
  std::shared_ptr<InputFile> file_;
  Compression compression_ = Compression::kNone;
  std::vector<Member> members_;
  std::unordered_map<std::string, size_t> by_name_;
  std::vector<std::unique_ptr<Stretch>> stretches_;  // from the start, then from each mark
  std::unique_ptr<std::atomic<bool>[]> wanted_;      // by member
  std::atomic<uint64_t> kept_bytes_{0};
  std::shared_ptr<Buffers> buffers_;
};

/// An hour read from a member of an archive; its path is the archive's, the
/// separator and the member's base name.
class ArchiveHourSource : public HourSource {
 public:
  ArchiveHourSource(HourArchive& archive, size_t member);
  std::unique_ptr<InputFile> Open() override { return archive_.OpenMember(member_); }

 private:
  HourArchive& archive_;
  size_t member_;
};

/// The archives of one run, each read once: when it is first needed, or
/// ahead of that, on a thread of its own, while the hours before it are read.
class ArchiveShelf {
 public:
  explicit ArchiveShelf(FileSystem& fs) : fs_(fs) {}
  ~ArchiveShelf();
  ArchiveShelf(const ArchiveShelf&) = delete;
  ArchiveShelf& operator=(const ArchiveShelf&) = delete;

  /// The base names of the members the run may read from an archive, made
  /// only when the archive is first read.
  using Wanted = std::function<std::unordered_set<std::string>()>;

  /// The archive at `path`, read to its end, with the members `wanted()`
  /// as for HourArchive. Safe to call from several threads at once. Throws
  /// what HourArchive() throws, at every call for that path.
  HourArchive& Open(const std::string& path, const Wanted& wanted);
  /// Starts reading the archive at `path`, unless that has been started.
  /// Safe to call from several threads at once.
  void ReadAhead(const std::string& path, const Wanted& wanted);

 private:
  // The caller holds `mutex_`.
  std::shared_future<HourArchive*> Start(const std::string& path, const Wanted& wanted);

  FileSystem& fs_;
  const std::shared_ptr<HourArchive::Buffers> buffers_ = std::make_shared<HourArchive::Buffers>();
  Mutex mutex_;
  std::vector<std::unique_ptr<HourArchive>> archives_;
  std::map<std::string, std::shared_future<HourArchive*>> started_;
};

}  // namespace tarnwick
