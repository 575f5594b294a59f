// A window's work on a thread of its own: only the latest job's result is
// taken, a job that is no longer the latest is asked to stop, and the end of
// the work's owner stops what is under way instead of waiting for it.  The
// jobs here run until they are asked to stop, so a stop request that does
// not arrive hangs the test (and ctest's time limit fails it).
#include <QObject>
#include <QTest>

#include <atomic>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "background_work.h"

namespace {

using Work = praatwiel::BackgroundWork<int, std::string>;

// A job of 0 or more ends at once with its number; a job below 0 runs until
// it is asked to stop.
std::string RunUntilAsked(const int& job, std::stop_token stop, std::atomic<int>& stopped) {
  if (job >= 0) return std::to_string(job);
  while (!stop.stop_requested()) std::this_thread::yield();
  ++stopped;
  return "stopped";
}

// Work for `window` that keeps what it takes in `taken` and counts in
// `stopped` the jobs that were asked to stop.
std::unique_ptr<Work> WorkFor(QObject& window, std::vector<std::string>& taken, std::atomic<int>& stopped) {
  return std::make_unique<Work>(
      &window, [&stopped](const int& job, std::stop_token stop) { return RunUntilAsked(job, stop, stopped); },
      [&taken](std::string result) { taken.push_back(result); });
}

}  // namespace

class BackgroundWorkTest : public QObject {
  Q_OBJECT

 private slots:
  void onlyTheLatestResultIsTaken() {
    QObject window;
    std::vector<std::string> taken;
    std::atomic<int> stopped = 0;
    const auto work = WorkFor(window, taken, stopped);
    work->Submit(1);
    QTRY_COMPARE(taken, std::vector<std::string>{"1"});
    // A job that would run for ever gives way to the next one.
    work->Submit(-1);
    work->Submit(2);
    QTRY_COMPARE(taken, (std::vector<std::string>{"1", "2"}));
    QTRY_COMPARE(work->Returned(), 2 + stopped.load());
    QVERIFY(stopped <= 1);
  }

  void droppedWorkStopsAndIsNotTaken() {
    QObject window;
    std::vector<std::string> taken;
    std::atomic<int> stopped = 0;
    const auto work = WorkFor(window, taken, stopped);
    work->Submit(-1);
    // Under way or still waiting, it is dropped, as a window that closes
    // drops it.
    work->Drop();
    QTRY_COMPARE(stopped.load(), 1);
    QTRY_COMPARE(work->Returned(), 1);
    QVERIFY(taken.empty());
  }

  // The program's end: the owner goes while a job runs, which is asked to
  // stop, and nothing of it reaches the window after.
  void theEndStopsWhatIsUnderWay() {
    QObject window;
    std::vector<std::string> taken;
    std::atomic<int> stopped = 0;
    auto work = WorkFor(window, taken, stopped);
    work->Submit(-1);
    QTest::qWait(20);
    work.reset();
    QCOMPARE(stopped.load(), 1);
    QTest::qWait(20);
    QVERIFY(taken.empty());
  }
};

QTEST_MAIN(BackgroundWorkTest)
#include "background_work_test.moc"
