// The days of a run opened ahead: while the hours of one day are read and
// added, two threads of their own look up and open the hours of the days
// after it, each a day at a time, side by side (opening the hours of an
// archive's members unpacks them, which one thread alone does more slowly
// than the pool adds them), and a third makes their libhdf5 calls, which
// libhdf5 takes one at a time anyway. Days are asked for one after the
// other; a day asked for out of turn is opened then, and the opening ahead
// goes on from there.
#pragma once

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/calendar_day.h"
#include "core/thread_sync.h"
#include "radar/formats/hourly_reader.h"

namespace tarnwick {

/// An hour of a day looked up and opened.
struct OpenedHour {
  std::string line;  // the path read, the "Fehler in: " line, or "" when the lookup failed
  std::optional<OpenedHourlyFile> file;
  std::exception_ptr error;
};

struct OpenedDay {
  CalendarDay day = 0.0;
  std::vector<OpenedHour> hours;
  std::exception_ptr fatal;  // a failure that is no error of an hour (no memory)
  /// The bytes its hours hold in memory.
  size_t Bytes() const;
};

class DayOpener {
 public:
  /// Looks up and opens the hours of a day; `ahead` tells that it runs on
  /// the opener's own thread, else on the caller's, which may use the pool.
  using Opener = std::function<OpenedDay(CalendarDay day, bool ahead)>;
  /// Makes the libhdf5 calls of an opened day's hours.
  using Preparer = std::function<void(OpenedDay& day)>;

  /// Opens days up to `last_day`, at most `depth` of them ahead, and no more
  /// than would hold `most_bytes` in memory, a day being opened counted at
  /// what the day opened last holds (one at a time until a day is opened);
  /// one day is opened ahead whatever it holds.
  DayOpener(Opener open, Preparer prepare, CalendarDay last_day, size_t depth, size_t most_bytes);
  ~DayOpener();
  DayOpener(const DayOpener&) = delete;
  DayOpener& operator=(const DayOpener&) = delete;

  /// The hours of `day`, opened and prepared ahead if it is the day after
  /// the one taken last, else opened and prepared now. Not safe to call from
  /// several threads at once. Rethrows the fatal failure of the opening.
  OpenedDay Take(CalendarDay day);

 private:
  // A day being opened ahead, or opened; in the order of the days.
  struct Claimed {
    CalendarDay day;
    bool opened = false;
    OpenedDay result;
  };
  void Open();
  void Prepare();
  // Whether another day may be claimed to be opened ahead; the caller holds
  // `mutex_`.
  bool WithinBytes() const;
  // Runs `step` on `day`, keeping a failure that no hour catches.
  static void Guarded(OpenedDay& day, const std::function<void()>& step);

  Opener open_;
  Preparer prepare_;
  CalendarDay last_day_;
  size_t depth_;
  size_t most_bytes_;
  size_t bytes_ = 0;                  // what the days opened ahead hold
  std::optional<size_t> last_bytes_;  // what the day opened last holds
  size_t preparing_bytes_ = 0;        // what the day being prepared holds
  size_t opening_ = 0;                // days being opened ahead
  Mutex mutex_;
  ConditionVariable changed_;
  uint64_t generation_ = 0;           // counts the days asked for out of turn
  std::optional<CalendarDay> next_;   // the next day to open ahead
  std::deque<std::shared_ptr<Claimed>> claimed_;  // being opened or opened, not yet prepared
  std::optional<CalendarDay> preparing_;          // the day being prepared
  std::deque<OpenedDay> ready_;       // opened and prepared
  bool stop_ = false;
  std::vector<std::thread> openers_;
  std::thread preparer_;
};

}  // namespace tarnwick
