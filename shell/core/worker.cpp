/*
 * Runs posted jobs on a fixed set of threads that share one locked queue, where posting and taking
 * both check the stop flag, so no job is queued or started from the queue once it is set.
 */
#include "worker.h"

#include <utility>

namespace tg {

Worker::Worker(size_t threads, size_t max_waiting) : max_waiting_(max_waiting) {
  threads_.reserve(threads);
  for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

Worker::~Worker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    waiting_.clear();
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

bool Worker::post(Job job) noexcept {
  try {
    {
      std::lock_guard lock(mutex_);
      if (stopping_ || waiting_.size() >= max_waiting_) return false;
      waiting_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
  } catch (...) {
    // Queueing can run out of memory; the caller sees that as a refusal too.
    return false;
  }
}

void Worker::run() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      if (stopping_) return;
      job = std::move(waiting_.front());
      waiting_.pop_front();
    }
    try {
      // Called with the lock released, so a slow job does not hold up posting or the other
      // threads.
      job();
    } catch (...) {
      // A job answers its caller itself; a throw here has nobody to reach.
    }
  }
}

}  // namespace tg
