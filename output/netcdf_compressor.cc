#include "output/netcdf_compressor.h"

#include "output/netcdf_chunks.h"

namespace tarnwick {

ChunkCompressor::ChunkCompressor(size_t threads, size_t budget) : budget_(budget) {
  for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

ChunkCompressor::~ChunkCompressor() {
  {
    std::unique_lock<Mutex> lock(mutex_);
    stop_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

std::vector<std::vector<uint8_t>> ChunkCompressor::Buffers(size_t count, size_t size) {
  {
    // Room for all of them at once: a part reserved could wait for itself.
    std::unique_lock<Mutex> lock(mutex_);
    done_.wait(lock, [&] { return waiting_bytes_ == 0 || waiting_bytes_ + count * size <= budget_; });
    waiting_bytes_ += count * size;
  }
  return std::vector<std::vector<uint8_t>>(count, std::vector<uint8_t>(size));
}

void ChunkCompressor::Push(std::vector<uint8_t> bytes) {
  std::unique_lock<Mutex> lock(mutex_);
  jobs_.push_back({pushed_++, std::move(bytes)});
  work_.notify_one();
}

void ChunkCompressor::Drop(std::vector<uint8_t> bytes) {
  std::unique_lock<Mutex> lock(mutex_);
  waiting_bytes_ -= bytes.size();
  done_.notify_all();
}

bool ChunkCompressor::Ready(size_t number) {
  std::unique_lock<Mutex> lock(mutex_);
  return done_jobs_.count(number) > 0;
}

std::vector<uint8_t> ChunkCompressor::Take(size_t number) {
  std::unique_lock<Mutex> lock(mutex_);
  done_.wait(lock, [&] { return done_jobs_.count(number) > 0; });
  Done done = std::move(done_jobs_.at(number));
  done_jobs_.erase(number);
  if (done.error) std::rethrow_exception(done.error);
  return std::move(done.deflated);
}

void ChunkCompressor::Work() {
  std::unique_lock<Mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
    if (stop_) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    Done done;
    try {
      done.deflated = DeflateChunk(job.bytes.data(), job.bytes.size());
    } catch (...) {
      done.error = std::current_exception();
    }
    const size_t size = job.bytes.size();
    std::vector<uint8_t>().swap(job.bytes);
    lock.lock();
    waiting_bytes_ -= size;
    done_jobs_.emplace(job.number, std::move(done));
    done_.notify_all();
  }
}

}  // namespace tarnwick
