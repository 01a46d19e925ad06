#include "engine/platform/url_opener.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/core/log.h"

namespace engine {

namespace {
std::shared_ptr<IUrlOpener>& Current() {
  static std::shared_ptr<IUrlOpener> opener = std::make_shared<RecordingUrlOpener>();
  return opener;
}
}  // namespace

void SystemBrowserOpener::Open(const std::string& url) {
  if (url.empty() || url.front() == '-') {
    Log::Warning("not opening '" + url + "': not a web address");
    return;
  }
  // Everything the children touch is prepared here: between fork and exec only async-signal-safe
  // calls are allowed.
  std::string program = program_;
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    Log::Warning(std::string("cannot open a web address: ") + std::strerror(errno));
    return;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(report[0]);
    ::close(report[1]);
    Log::Warning(std::string("cannot open a web address: ") + std::strerror(errno));
    return;
  }
  if (child == 0) {
    // The middle process exits at once, so the browser launcher is nobody's child to reap and
    // the game never waits for it.
    ::close(report[0]);
    const pid_t launcher = ::fork();
    if (launcher == 0) {
      ::execvp(argv[0], argv);
      const int error = errno;
      [[maybe_unused]] const ssize_t n = ::write(report[1], &error, sizeof error);
      ::_exit(127);
    }
    ::_exit(launcher < 0 ? 1 : 0);
  }
  ::close(report[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The pipe closes on a successful exec; a written errno means the program could not start.
  int execError = 0;
  ssize_t got = 0;
  do {
    got = ::read(report[0], &execError, sizeof execError);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof execError)) {
    Log::Warning("cannot start " + program_ + ": " + std::strerror(execError));
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    Log::Warning("cannot start " + program_ + ": no process could be created");
  }
}

void RecordingUrlOpener::Open(const std::string& url) {
  opened.push_back(url);
  Log::Info("no browser in this run; would open " + url);
}

IUrlOpener& Browser::Opener() {
  return *Current();
}

void Browser::Use(std::shared_ptr<IUrlOpener> opener) {
  Current() = opener ? std::move(opener) : std::make_shared<RecordingUrlOpener>();
}

}  // namespace engine
