#pragma once

#include <string>

namespace test {

struct ShellResult {
  int status;  // the exit status, or -1 when the command could not run or ended by a signal
  std::string output;
};

// Runs a shell command line with stderr merged into what it returns.
ShellResult RunShell(const std::string& commandLine);

}  // namespace test
