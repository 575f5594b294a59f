// The statistics of the hostile grammars (tests/engine/hostile_grammars.h):
// per grammar the whole `praatwiel-cli --statistiek` process, its time and
// peak memory against the target of 1 GB, and then, in this process, how
// long the counting takes to return after a stop request made at several
// moments of its work, against the target of 100 ms.
//
//   statistics-hostile PRAATWIEL_CLI FOLDER [RUNS]
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "hostile_grammars.h"
#include "praatwiel/statistics.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Process {
  double wall = 0, cpu = 0;
  long peak_kib = 0;
  int status = 0;
};

// One run of the command line program, its output thrown away.
Process Run(const std::string& cli, const std::string& file) {
  const Clock::time_point start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl(cli.c_str(), cli.c_str(), "--statistiek", file.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  Process p;
  p.wall = Seconds(Clock::now() - start);
  p.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  p.peak_kib = usage.ru_maxrss;
  p.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  return p;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: statistics-hostile PRAATWIEL_CLI FOLDER [RUNS]\n");
    return 2;
  }
  const std::string cli = argv[1], folder = argv[2];
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  const auto grammars = praatwiel::testing::HostileGrammars();

  std::printf("Statistics (--statistiek) of the hostile grammars, whole processes, %d runs each; target: under 1 GB.\n",
              runs);
  std::printf("%-26s %9s %9s %9s %9s %10s %6s\n", "grammar", "bytes", "median s", "min s", "max s", "peak MiB",
              "status");
  bool all_under = true;
  for (const auto& [name, text] : grammars) {
    const std::string file = folder + "/" + name + ".grammatica";
    std::ofstream(file, std::ios::binary) << text;
    std::vector<double> walls;
    long peak = 0;
    int status = 0;
    for (int r = 0; r < runs; ++r) {
      const Process p = Run(cli, file);
      walls.push_back(p.wall);
      peak = std::max(peak, p.peak_kib);
      status = p.status;
    }
    all_under = all_under && peak < 1024L * 1024 && status == 0;
    std::printf("%-26s %9zu %9.3f %9.3f %9.3f %10.1f %6d\n", name.c_str(), text.size(), Median(walls),
                *std::min_element(walls.begin(), walls.end()), *std::max_element(walls.begin(), walls.end()),
                static_cast<double>(peak) / 1024, status);
  }
  std::printf("  every grammar under 1 GB and answered: %s\n\n", all_under ? "met" : "MISSED");

  // Stop requests after these many milliseconds of work; a grammar done
  // sooner than one is not stopped, and says nothing of stopping.
  const int delays[] = {1, 10, 50, 200};
  std::printf("Time from a stop request to the return of the counting, in this process (ms).\n");
  std::printf("%-26s", "grammar");
  for (const int d : delays) std::printf("  after %4d", d);
  std::printf("\n");
  double worst = 0;
  for (const auto& [name, text] : grammars) {
    std::printf("%-26s", name.c_str());
    for (const int delay : delays) {
      // In a child of its own, so that a grammar that takes the counting
      // down shows as such and the others are still measured.
      int pipe_ends[2];
      if (pipe(pipe_ends) != 0) return 1;
      const pid_t child = fork();
      if (child == 0) {
        close(pipe_ends[0]);
        double most = -1;
        for (int r = 0; r < runs; ++r) {
          std::stop_source source;
          Clock::time_point asked{};
          std::jthread stopper([&source, &asked, delay] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            asked = Clock::now();
            source.request_stop();
          });
          const praatwiel::GrammarStatistics s = praatwiel::ComputeStatistics(text, source.get_token());
          const Clock::time_point returned = Clock::now();
          stopper.join();
          if (s.stopped) most = std::max(most, 1000 * Seconds(returned - asked));
        }
        if (write(pipe_ends[1], &most, sizeof most) != sizeof most) _exit(1);
        _exit(0);
      }
      close(pipe_ends[1]);
      double most = 0;
      const bool read_it = read(pipe_ends[0], &most, sizeof most) == sizeof most;
      close(pipe_ends[0]);
      int status = 0;
      waitpid(child, &status, 0);
      if (!read_it) {
        std::printf("  %10s", WIFSIGNALED(status) ? "crash" : "failed");
      } else if (most < 0) {
        std::printf("  %10s", "done");
      } else {
        worst = std::max(worst, most);
        std::printf("  %10.2f", most);
      }
    }
    std::printf("\n");
  }
  std::printf("  longest: %.2f ms (target at most 100: %s)\n", worst, worst <= 100 ? "met" : "MISSED");
  return 0;
}
