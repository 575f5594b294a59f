// Work that a window hands to a thread of its own, of which only the latest
// job counts.  A job handed in replaces one that still waits and asks the one
// under way to stop; each result comes back on the window's thread, where
// that of any job but the latest is dropped.  A window that lets its work go
// (it closes, or its text changes while it is hidden) drops it the same way,
// and the window's end asks the work under way to stop and waits for it, so
// that nothing of it outlives the window.
#pragma once

#include <QMetaObject>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <utility>

#include "latest_job.h"

namespace praatwiel {

template <class Job, class Result>
class BackgroundWork {
 public:
  // `work` runs on the thread and should look at its stop token now and
  // then; `take` gets the latest job's result on `receiver`'s thread.
  using Work = std::function<Result(const Job&, std::stop_token)>;
  using Take = std::function<void(Result)>;

  BackgroundWork(QObject* receiver, Work work, Take take)
      : receiver_(receiver),
        state_(std::make_shared<State>(std::move(take))),
        thread_([this, work = std::move(work)](Task task) { Run(work, std::move(task)); }) {}

  ~BackgroundWork() {
    state_->gone = true;
    latest_stop_.request_stop();
  }

  BackgroundWork(const BackgroundWork&) = delete;
  BackgroundWork& operator=(const BackgroundWork&) = delete;

  void Submit(Job job) {
    Drop();
    state_->busy = true;
    thread_.Submit(Task{state_->latest, std::move(job), latest_stop_});
  }

  // No job is the latest any more: the one under way is asked to stop, and
  // what it still makes is dropped.  Tells whether the latest job's result
  // was still to come, so that a window that hides can ask again once shown.
  bool Drop() {
    latest_stop_.request_stop();
    latest_stop_ = std::stop_source();
    ++state_->latest;
    return std::exchange(state_->busy, false);
  }

  // The latest job's result is still to come.
  bool Busy() const { return state_->busy; }

  // Results that came back to the window's thread, taken or dropped.
  int Returned() const { return state_->returned; }

 private:
  struct Task {
    std::uint64_t generation = 0;
    Job job;
    std::stop_source stop;
  };

  // What the window's thread reads when a result comes: it may come after
  // this object is gone, while its window is still there.
  struct State {
    explicit State(Take take_result) : take(std::move(take_result)) {}
    Take take;
    std::uint64_t latest = 0;
    int returned = 0;
    bool busy = false;
    bool gone = false;
  };

  void Run(const Work& work, Task task) {
    Result result = work(task.job, task.stop.get_token());
    // A job asked to stop, which may have stopped half way, is no longer the
    // latest: its result is dropped when it comes.
    QMetaObject::invokeMethod(
        receiver_,
        [state = state_, generation = task.generation, result = std::move(result)]() mutable {
          ++state->returned;
          if (state->gone || generation != state->latest) return;
          state->busy = false;
          state->take(std::move(result));
        },
        Qt::QueuedConnection);
  }

  QObject* receiver_;
  std::shared_ptr<State> state_;
  std::stop_source latest_stop_;
  LatestJobThread<Task> thread_;  // last: it starts once everything above is there
};

}  // namespace praatwiel
