#include "output/netcdf_compressor.h"

#include <optional>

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
  std::unique_lock<Mutex> lock(mutex_);
  std::vector<std::vector<uint8_t>> buffers;
  for (;;) {
    // The buffers of chunks deflated before are filled again: their pages
    // are the process's already, and need neither a system call nor zeros.
    while (buffers.size() < count && !spares_.empty() && spares_.back().size() == size) {
      buffers.push_back(std::move(spares_.back()));
      spares_.pop_back();
      spare_bytes_ -= size;
    }
    if (buffers.size() == count) return buffers;
    // Room for the rest at once: a part reserved could wait for itself.
    const size_t need = (count - buffers.size()) * size;
    const bool idle = held_bytes_ == spare_bytes_;  // nothing queued or being deflated
    if (held_bytes_ + need <= budget_ || idle) {
      while (held_bytes_ + need > budget_ && !spares_.empty()) {
        held_bytes_ -= spares_.back().size();
        spare_bytes_ -= spares_.back().size();
        spares_.pop_back();
      }
      held_bytes_ += need;
      while (buffers.size() < count) buffers.emplace_back(size);
      return buffers;
    }
    done_.wait(lock);
  }
}

void ChunkCompressor::Push(std::vector<uint8_t> bytes) {
  std::unique_lock<Mutex> lock(mutex_);
  jobs_.push_back({pushed_++, std::move(bytes)});
  work_.notify_one();
}

void ChunkCompressor::Drop(std::vector<uint8_t> bytes) {
  std::unique_lock<Mutex> lock(mutex_);
  held_bytes_ -= bytes.size();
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
  // One compressor and scratch buffer for the thread's life: what a thread
  // allocates stays in its own arena of the allocator.
  std::optional<ChunkDeflater> deflater;
  std::unique_lock<Mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
    if (stop_) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    Done done;
    try {
      if (!deflater) deflater.emplace();
      done.deflated = deflater->Deflate(job.bytes.data(), job.bytes.size());
    } catch (...) {
      done.error = std::current_exception();
    }
    lock.lock();
    spare_bytes_ += job.bytes.size();
    spares_.push_back(std::move(job.bytes));
    done_jobs_.emplace(job.number, std::move(done));
    done_.notify_all();
  }
}

}  // namespace tarnwick
