// A thread that works on the latest job handed to it: a job handed in while
// one runs replaces any that still waits, so a burst of changes costs at
// most one job more than the last one.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace praatwiel {

template <class Job>
class LatestJobThread {
 public:
  explicit LatestJobThread(std::function<void(Job)> work) : work_(std::move(work)), thread_([this] { Run(); }) {}

  // Waits for a job under way, drops one that waits.
  ~LatestJobThread() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

  LatestJobThread(const LatestJobThread&) = delete;
  LatestJobThread& operator=(const LatestJobThread&) = delete;

  void Submit(Job job) {
    {
      const std::lock_guard lock(mutex_);
      job_ = std::move(job);
    }
    wake_.notify_one();
  }

 private:
  void Run() {
    for (;;) {
      std::optional<Job> job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stop_ || job_.has_value(); });
        if (stop_) return;
        job.swap(job_);
      }
      work_(std::move(*job));
    }
  }

  std::function<void(Job)> work_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<Job> job_;
  bool stop_ = false;
  std::thread thread_;  // last: it starts once everything above is there
};

}  // namespace praatwiel
