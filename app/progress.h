// The progress display of a series on a terminal: one line of days read,
// events written and the time left, drawn over itself as the run goes on.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace tarnwick {

class ProgressDisplay {
 public:
  /// Seconds since any fixed moment.
  using Clock = std::function<double()>;

  /// A display on `out` for a run of `days` day reads and `events` events.
  ProgressDisplay(std::ostream& out, uint64_t days, uint64_t events, Clock clock);

  /// Counts a day read and draws the line.
  void DayRead();
  /// Counts an event written and draws the line.
  void EventWritten();
  /// Takes the line away, so that other output starts on a clean line; the
  /// next count draws it again.
  void Clear();

  /// The text of the line for the counts so far and `elapsed` seconds.
  static std::string Text(uint64_t days_read, uint64_t days, uint64_t events_written,
                          uint64_t events, double elapsed);

 private:
  void Draw();

  std::ostream& out_;
  uint64_t days_, events_;
  uint64_t days_read_ = 0, events_written_ = 0;
  Clock clock_;
  double start_;
  size_t shown_ = 0;  // characters of the line on the screen
};

}  // namespace tarnwick
