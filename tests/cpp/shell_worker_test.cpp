#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>

#include "worker.h"

namespace {

// Jobs that report when they start and hold their thread until released.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  int running = 0;
  int most_running = 0;
  int finished = 0;
  bool open = false;

  tg::Worker::Job job() {
    return [this] {
      std::unique_lock lock(mutex);
      most_running = std::max(most_running, ++running);
      changed.notify_all();
      changed.wait(lock, [this] { return open; });
      --running;
      ++finished;
      changed.notify_all();
    };
  }
  void wait_until(const std::function<bool()>& condition) {
    std::unique_lock lock(mutex);
    changed.wait(lock, condition);
  }
  void release() {
    {
      std::lock_guard lock(mutex);
      open = true;
    }
    changed.notify_all();
  }
};

// Opens the gate when a test ends early, so the worker's threads can be joined.
struct ReleaseAtEnd {
  Gate& gate;
  ~ReleaseAtEnd() { gate.release(); }
};

TEST(Worker, RunsAtMostItsThreadsAndRefusesBeyondItsLine) {
  Gate gate;
  tg::Worker worker(2, 1);
  ReleaseAtEnd release{gate};
  // A job waits in line until a thread takes it, so each is seen running first.
  ASSERT_TRUE(worker.post(gate.job()));
  gate.wait_until([&] { return gate.running == 1; });
  ASSERT_TRUE(worker.post(gate.job()));
  gate.wait_until([&] { return gate.running == 2; });
  EXPECT_TRUE(worker.post(gate.job())) << "one job may wait in line";
  EXPECT_FALSE(worker.post(gate.job())) << "the line is full";

  gate.release();
  gate.wait_until([&] { return gate.finished == 3; });
  EXPECT_EQ(gate.most_running, 2);
  EXPECT_TRUE(worker.post(gate.job())) << "the line has room again";
  gate.wait_until([&] { return gate.finished == 4; });
}

TEST(Worker, AThrowingJobLeavesTheWorkerRunning) {
  Gate gate;
  gate.open = true;
  tg::Worker worker(1, 4);
  ASSERT_TRUE(worker.post([] { throw std::runtime_error("lost"); }));
  ASSERT_TRUE(worker.post([] { throw 7; }));
  ASSERT_TRUE(worker.post(gate.job()));
  gate.wait_until([&] { return gate.finished == 1; });
}

}  // namespace
