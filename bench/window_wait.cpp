// Start-up probe: starts a program and reports how long it took until its
// first top-level window was mapped on the X display, then ends it.  It
// listens for the map event itself instead of polling the window tree, so
// the figure has no polling step in it and the probe costs no CPU while it
// waits; the program needs no switch of its own for being measured.
//
// Usage: window-wait TIMEOUT_SECONDS PROGRAM [ARGUMENTS...]
// Prints the seconds from just before the program is started until the map,
// and the mapped window's name.  Exit 0 on a map, 1 on a timeout or when the
// program ended first, 2 on bad use.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string WindowName(Display* display, Window window) {
  XTextProperty property;
  if (XGetWMName(display, window, &property) == 0 || property.value == nullptr) return {};
  std::string name(reinterpret_cast<const char*>(property.value), property.nitems);
  XFree(property.value);
  return name;
}

void Stop(pid_t child) {
  kill(child, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (waitpid(child, nullptr, WNOHANG) == child) return;
    usleep(10'000);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: window-wait TIMEOUT_SECONDS PROGRAM [ARGUMENTS...]\n", stderr);
    return 2;
  }
  const double timeout = std::atof(argv[1]);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("window-wait: cannot open the X display\n", stderr);
    return 2;
  }
  const Window root = DefaultRootWindow(display);
  // Top-level windows are children of the root: their maps arrive here.
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);

  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  const pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    close(ConnectionNumber(display));
    execvp(argv[2], argv + 2);
    _exit(127);
  }

  const int fd = ConnectionNumber(display);
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != MapNotify || event.xmap.override_redirect) continue;
      const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      std::printf("%.6f %s\n", seconds, WindowName(display, event.xmap.window).c_str());
      std::fflush(stdout);
      Stop(child);
      XCloseDisplay(display);
      return 0;
    }
    if (waitpid(child, nullptr, WNOHANG) == child) {
      std::fputs("window-wait: the program ended before it showed a window\n", stderr);
      return 1;
    }
    const double waited = std::chrono::duration<double>(Clock::now() - start).count();
    if (waited > timeout) {
      std::fputs("window-wait: no window within the time allowed\n", stderr);
      Stop(child);
      return 1;
    }
    pollfd watch{fd, POLLIN, 0};
    poll(&watch, 1, 50);
  }
}
