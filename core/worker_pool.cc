#include "core/worker_pool.h"

namespace tarnwick {

WorkerPool::WorkerPool(size_t threads) {
  for (size_t t = 1; t < threads; ++t) workers_.emplace_back([this, t] { Work(t); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  start_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void WorkerPool::Run(size_t count, const Piece& piece) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    piece_ = &piece;
    count_ = count;
    next_ = 0;
    busy_ = workers_.size();
    errors_.assign(count, nullptr);
    ++generation_;
  }
  start_.notify_all();
  RunPieces(0);
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return busy_ == 0; });
  piece_ = nullptr;
  for (const std::exception_ptr& error : errors_) {
    if (error) std::rethrow_exception(error);
  }
}

void WorkerPool::RunPieces(size_t thread) {
  for (;;) {
    size_t n;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (next_ >= count_) return;
      n = next_++;
    }
    try {
      (*piece_)(n, thread);
    } catch (...) {
      errors_[n] = std::current_exception();
    }
  }
}

void WorkerPool::Work(size_t thread) {
  size_t seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      start_.wait(lock, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      seen = generation_;
    }
    RunPieces(thread);
    std::lock_guard<std::mutex> lock(mutex_);
    if (--busy_ == 0) done_.notify_one();
  }
}

}  // namespace tarnwick
