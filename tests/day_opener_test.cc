// The days opened ahead come back in the order they are asked for, whichever
// of the opening threads ends first, and a day asked for out of turn starts
// the opening ahead afresh from there.
#include "radar/day_opener.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "core/memory_file.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

// Each opened day carries its day in its one hour's line.
OpenedDay DayOf(CalendarDay day) {
  OpenedDay opened;
  opened.day = day;
  opened.hours.resize(1);
  opened.hours[0].line = std::to_string(static_cast<int>(day));
  return opened;
}

TEST(DayOpener, GivesEachDayAskedForInTurnAndOutOfTurn) {
  std::mutex mutex;
  std::multiset<int> opened_ahead;
  DayOpener opener(
      [&](CalendarDay day, bool ahead) {
        // The later of two days opened side by side often ends first.
        if (static_cast<int>(day) % 2 == 1) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (ahead) {
          std::lock_guard<std::mutex> lock(mutex);
          opened_ahead.insert(static_cast<int>(day));
        }
        return DayOf(day);
      },
      [](OpenedDay&) {}, 40.0, 3, 1 << 20);
  const int asked[] = {10, 11, 12, 13, 14, 15, 16, 30, 31, 32, 20, 21, 22, 23, 40};
  for (const int day : asked) {
    const OpenedDay taken = opener.Take(day);
    EXPECT_EQ(taken.day, day);
    ASSERT_EQ(taken.hours.size(), 1u);
    EXPECT_EQ(taken.hours[0].line, std::to_string(day));
  }
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_GE(opened_ahead.count(13), 1u);  // the days after the first are opened ahead
  EXPECT_EQ(opened_ahead.count(41), 0u);  // never beyond the last day
}

TEST(DayOpener, OpensTwoDaysAheadSideBySide) {
  std::mutex mutex;
  std::condition_variable changed;
  bool second_started = false, waited_in_vain = false;
  DayOpener opener(
      [&](CalendarDay day, bool ahead) {
        std::unique_lock<std::mutex> lock(mutex);
        if (ahead && day == 2.0) {
          // The opening of day 2 ends only once that of day 3 has begun.
          waited_in_vain = !changed.wait_for(lock, std::chrono::seconds(20), [&] { return second_started; });
        } else if (ahead && day == 3.0) {
          second_started = true;
          changed.notify_all();
        }
        return DayOf(day);
      },
      [](OpenedDay&) {}, 5.0, 3, 1 << 20);
  for (int day = 1; day <= 5; ++day) EXPECT_EQ(opener.Take(day).day, day);
  EXPECT_TRUE(second_started);
  EXPECT_FALSE(waited_in_vain);
}

// Days that hold much memory: no more are opened ahead than the bound
// allows, counting a day being opened at what the day before held, the
// first ones too, before anything is known of their size: here one at a
// time (days of no size are opened two at a time, as the test above shows).
TEST(DayOpener, OpensNoMoreAheadThanTheBytesAllow) {
  std::mutex mutex;
  int opening = 0, most_opening = 0;
  // Days of 800 bytes, at most 1,000 ahead.
  DayOpener opener(
      [&](CalendarDay day, bool ahead) {
        if (ahead) {
          std::lock_guard<std::mutex> lock(mutex);
          most_opening = std::max(most_opening, ++opening);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        OpenedDay opened = DayOf(day);
        opened.hours[0].file.emplace();
        opened.hours[0].file->file = std::make_unique<MemoryInputFile>(std::vector<uint8_t>(800));
        std::lock_guard<std::mutex> lock(mutex);
        if (ahead) --opening;
        return opened;
      },
      [](OpenedDay&) {}, 20.0, 3, 1000);
  for (int day = 1; day <= 20; ++day) EXPECT_EQ(opener.Take(day).day, day);
  EXPECT_EQ(most_opening, 1);
}

TEST(DayOpener, AFailureOfTheOpeningComesBackWithItsDay) {
  DayOpener opener(
      [](CalendarDay day, bool) -> OpenedDay {
        if (day == 3.0) throw std::bad_alloc();
        return DayOf(day);
      },
      [](OpenedDay&) {}, 5.0, 3, 1 << 20);
  EXPECT_EQ(opener.Take(1).day, 1.0);
  EXPECT_EQ(opener.Take(2).day, 2.0);
  EXPECT_THROW(opener.Take(3), std::bad_alloc);
  EXPECT_EQ(opener.Take(4).day, 4.0);
}

}  // namespace
}  // namespace tarnwick
