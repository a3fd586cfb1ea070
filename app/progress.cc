#include "app/progress.h"

#include <cmath>

#include "core/short_text.h"

namespace tarnwick {
namespace {

std::string Duration(double seconds) {
  const auto s = static_cast<int64_t>(std::llround(seconds));
  const std::string minutes_seconds = TwoDigitText(s / 60 % 60) + ":" + TwoDigitText(s % 60);
  return s >= 3600 ? std::to_string(s / 3600) + ":" + minutes_seconds
                   : std::to_string(s / 60) + ":" + TwoDigitText(s % 60);
}

}  // namespace

ProgressDisplay::ProgressDisplay(std::ostream& out, uint64_t days, uint64_t events, Clock clock)
    : out_(out), days_(days), events_(events), clock_(std::move(clock)), start_(clock_()) {}

std::string ProgressDisplay::Text(uint64_t days_read, uint64_t days, uint64_t events_written,
                                  uint64_t events, double elapsed) {
  std::string text = "Tage gelesen: " + std::to_string(days_read) + " von " +
                     std::to_string(days) + ", Ergebnisse: " + std::to_string(events_written) +
                     " von " + std::to_string(events) + ", Restzeit: ";
  // Reading a day and writing an event cost about the same.
  const uint64_t done = days_read + events_written, all = days + events;
  if (done == 0 || elapsed <= 0.0) return text + "-:--";
  return text + Duration(elapsed / static_cast<double>(done) * static_cast<double>(all - done));
}

void ProgressDisplay::DayRead() {
  ++days_read_;
  Draw();
}

void ProgressDisplay::EventWritten() {
  ++events_written_;
  Draw();
}

void ProgressDisplay::Draw() {
  const std::string text = Text(days_read_, days_, events_written_, events_, clock_() - start_);
  // Blanks over what a longer line before left.
  const size_t pad = shown_ > text.size() ? shown_ - text.size() : 0;
  out_ << '\r' << text << std::string(pad, ' ') << std::flush;
  shown_ = text.size() + pad;
}

void ProgressDisplay::Clear() {
  if (shown_ == 0) return;
  out_ << '\r' << std::string(shown_, ' ') << '\r' << std::flush;
  shown_ = 0;
}

}  // namespace tarnwick
