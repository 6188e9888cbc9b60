// A small fixed pool of threads with a bounded queue, for the bridge's
// blocking commands: a page that fires calls in a loop gets refusals, not an
// unbounded number of threads.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tg {

class Worker {
 public:
  using Job = std::function<void()>;

  // `threads` run jobs side by side; at most `max_waiting` more wait in line.
  Worker(size_t threads, size_t max_waiting);
  // Lets the running jobs finish, drops the waiting ones and joins.
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  Worker(Worker&&) = delete;
  Worker& operator=(Worker&&) = delete;

  // Queues a job; false (and the job is not run) when the line is full.
  // A job that throws is ended quietly: jobs report through their own means.
  bool post(Job job) noexcept;

 private:
  void run();

  const size_t max_waiting_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> waiting_;  // guarded by mutex_
  bool stopping_ = false;    // guarded by mutex_
  std::vector<std::thread> threads_;
};

}  // namespace tg
