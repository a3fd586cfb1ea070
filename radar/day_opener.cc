#include "radar/day_opener.h"

namespace tarnwick {

size_t OpenedDay::Bytes() const {
  size_t bytes = 0;
  for (const OpenedHour& hour : hours) {
    if (!hour.file) continue;
    if (hour.file->file) bytes += hour.file->file->Bytes().size();
    bytes += hour.file->image.size();
    if (hour.file->odim) bytes += hour.file->odim->chunk.size() + 2 * hour.file->odim->values.size();
  }
  return bytes;
}

namespace {

// Threads that open days ahead side by side.
constexpr size_t kOpeners = 2;

}  // namespace

DayOpener::DayOpener(Opener open, Preparer prepare, CalendarDay last_day, size_t depth,
                     size_t most_bytes)
    : open_(std::move(open)), prepare_(std::move(prepare)), last_day_(last_day), depth_(depth),
      most_bytes_(most_bytes) {
  for (size_t n = 0; n < kOpeners; ++n) openers_.emplace_back([this] { Open(); });
  preparer_ = std::thread([this] { Prepare(); });
}

DayOpener::~DayOpener() {
  {
    std::lock_guard<Mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  for (std::thread& opener : openers_) opener.join();
  preparer_.join();
}

void DayOpener::Guarded(OpenedDay& day, const std::function<void()>& step) {
  if (day.fatal) return;
  try {
    step();
  } catch (...) {
    day.fatal = std::current_exception();
  }
}

bool DayOpener::WithinBytes() const {
  // A day being opened holds about as much as the day opened last; until
  // one is opened, nothing is known and one day at a time is opened ahead.
  if (claimed_.empty() && ready_.empty() && !preparing_) return true;
  return last_bytes_ && bytes_ + preparing_bytes_ + (opening_ + 1) * *last_bytes_ <= most_bytes_;
}

void DayOpener::Open() {
  std::unique_lock<Mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] {
      return stop_ || (next_ && *next_ <= last_day_ &&
                       claimed_.size() + ready_.size() + (preparing_ ? 1 : 0) < depth_ &&
                       WithinBytes());
    });
    if (stop_) return;
    // Claimed in the order of the days, so that they are prepared and
    // taken in that order whichever opening ends first.
    const auto claimed = std::make_shared<Claimed>();
    claimed->day = *next_;
    claimed_.push_back(claimed);
    const uint64_t generation = generation_;
    next_ = claimed->day + 1.0;
    ++opening_;
    lock.unlock();
    OpenedDay opened;
    opened.day = claimed->day;
    Guarded(opened, [&] { opened = open_(claimed->day, true); });
    lock.lock();
    --opening_;
    if (generation == generation_) {
      last_bytes_ = opened.Bytes();
      bytes_ += *last_bytes_;
      claimed->result = std::move(opened);
      claimed->opened = true;
    }
    changed_.notify_all();
  }
}

void DayOpener::Prepare() {
  std::unique_lock<Mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stop_ || (!claimed_.empty() && claimed_.front()->opened); });
    if (stop_) return;
    OpenedDay day = std::move(claimed_.front()->result);
    claimed_.pop_front();
    preparing_bytes_ = day.Bytes();
    bytes_ -= preparing_bytes_;
    const uint64_t generation = generation_;
    preparing_ = day.day;
    lock.unlock();
    Guarded(day, [&] { prepare_(day); });
    lock.lock();
    preparing_.reset();
    preparing_bytes_ = 0;
    if (generation == generation_) {
      bytes_ += day.Bytes();
      ready_.push_back(std::move(day));
    }
    changed_.notify_all();
  }
}

OpenedDay DayOpener::Take(CalendarDay day) {
  std::unique_lock<Mutex> lock(mutex_);
  // The day is ready, or on its way if it is the first of those ahead or
  // the next that an opening thread is about to take up.
  const auto is_ready = [&] { return !ready_.empty() && ready_.front().day == day; };
  const auto coming = [&] {
    if (is_ready()) return true;
    if (!ready_.empty()) return false;
    if (preparing_ && *preparing_ == day) return true;
    if (!claimed_.empty()) return claimed_.front()->day == day;
    return next_ && *next_ == day && day <= last_day_;
  };
  changed_.wait(lock, [&] { return !coming() || is_ready(); });
  if (is_ready()) {
    OpenedDay taken = std::move(ready_.front());
    ready_.pop_front();
    bytes_ -= taken.Bytes();
    changed_.notify_all();
    if (taken.fatal) std::rethrow_exception(taken.fatal);
    return taken;
  }
  // Out of turn: what was opened ahead is of no use; the days after this
  // one are opened ahead from now on.
  ++generation_;
  claimed_.clear();
  ready_.clear();
  bytes_ = 0;
  next_ = day + 1.0;
  changed_.notify_all();
  lock.unlock();
  OpenedDay taken;
  taken.day = day;
  Guarded(taken, [&] {
    taken = open_(day, false);
    prepare_(taken);
  });
  lock.lock();
  last_bytes_ = taken.Bytes();
  changed_.notify_all();
  lock.unlock();
  if (taken.fatal) std::rethrow_exception(taken.fatal);
  return taken;
}

}  // namespace tarnwick
