// The deflating of a record's event chunks on threads of its own, while the
// run reads and adds the next events: a grid waits for no thread to deflate
// it, and the run's workers never wait for the deflating. At most a fixed
// number of bytes wait to be deflated; a caller that would exceed it waits.
// Only the writer of the record uses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <thread>
#include <vector>

#include "core/thread_sync.h"

namespace tarnwick {

class ChunkCompressor {
 public:
  /// Deflates on `threads` threads, holding at most `budget` bytes of
  /// chunks waiting or kept for reuse (more only for one event's chunks that
  /// alone are larger).
  ChunkCompressor(size_t threads, size_t budget);
  /// Ends the threads; what was not taken is dropped.
  ~ChunkCompressor();
  ChunkCompressor(const ChunkCompressor&) = delete;
  ChunkCompressor& operator=(const ChunkCompressor&) = delete;

  /// Room for the next `count` chunks of `size` bytes each, waiting while
  /// the budget is spent: the bytes to fill and hand to Push(). Called from
  /// one thread.
  std::vector<std::vector<uint8_t>> Buffers(size_t count, size_t size);
  /// Queues the shuffled bytes of the next chunk (numbered from 0 in the
  /// order given), a buffer of Buffers().
  void Push(std::vector<uint8_t> bytes);
  /// Gives back a buffer of Buffers() that is not to be pushed.
  void Drop(std::vector<uint8_t> bytes);
  /// Whether the chunk of number `number` is deflated and not yet taken.
  bool Ready(size_t number);
  /// The deflated chunk of number `number`, waiting for it; each is taken
  /// once. Rethrows what its deflating threw.
  std::vector<uint8_t> Take(size_t number);

 private:
  void Work();

  struct Job {
    size_t number;
    std::vector<uint8_t> bytes;
  };
  struct Done {
    std::vector<uint8_t> deflated;
    std::exception_ptr error;
  };
  const size_t budget_;
  Mutex mutex_;
  ConditionVariable work_;   // a job queued, or the end
  ConditionVariable done_;   // a job deflated: room in the budget, a chunk to take
  std::deque<Job> jobs_;
  std::map<size_t, Done> done_jobs_;
  // The bytes of the buffers handed out and not yet deflated, and of the
  // spares, deflated buffers kept to be filled again.
  size_t held_bytes_ = 0;
  size_t spare_bytes_ = 0;
  std::vector<std::vector<uint8_t>> spares_;
  size_t pushed_ = 0;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace tarnwick
