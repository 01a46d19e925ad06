/*
 * Runs a command through popen, gathers what it prints and reports how it ended.
 */
#include "tests/support/run_shell.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>

namespace test {

ShellResult RunShell(const std::string& commandLine) {
  const std::string command = commandLine + " 2>&1";
  ShellResult r{-1, {}};
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return r;
  std::array<char, 4096> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe)) r.output += buffer.data();
  const int raw = ::pclose(pipe);
  // pclose returns a packed wait status, so the exit code has to be extracted from it.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

}  // namespace test
