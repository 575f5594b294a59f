// Runs praatwiel-cli as a user runs it: in a folder of the test's own, with
// both streams caught.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "praatwiel/lines.h"
#include "temp_dir.h"

namespace praatwiel::testing {

struct CliResult {
  int status;
  std::string out;
  std::string err;
};

inline std::string Quote(const std::string& arg) {
  std::string quoted = "'";
  for (const char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The command line, run in `dir` so that relative paths are the folder's.
inline std::string CliCommand(const TempDir& dir, const std::vector<std::string>& args) {
  std::string command = "cd " + Quote(dir.Path("")) + " && " + Quote(PRAATWIEL_CLI);
  for (const std::string& arg : args) command += " " + Quote(arg);
  return command;
}

// Standard output goes to `out_file` when one is given (it is then not read
// back), and to a file of the test's own otherwise.  `limits` are shell
// commands run first, such as "ulimit -v 200000; ".  A run ended by a signal
// has the status -1.
inline CliResult Cli(const TempDir& dir, const std::vector<std::string>& args, const std::string& out_file = {},
                     const std::string& limits = {}, const std::string& in_file = "/dev/null") {
  const std::string out = out_file.empty() ? dir.Path("stdout") : out_file, err = dir.Path("stderr");
  const std::string command =
      limits + CliCommand(dir, args) + " >" + Quote(out) + " 2>" + Quote(err) + " <" + Quote(in_file);
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, out_file.empty() ? ReadFileBytes(out) : "", ReadFileBytes(err)};
}

}  // namespace praatwiel::testing
