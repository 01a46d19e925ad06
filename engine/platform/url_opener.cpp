#include "engine/platform/url_opener.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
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

bool IsWebAddress(std::string_view url) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  std::size_t colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme;
  for (const char c : url.substr(0, colon)) scheme += lower(c);
  if ((scheme != "http" && scheme != "https") || url.substr(colon, 3) != "://") return false;
  // Printable ASCII only, and none of the characters an address never holds unescaped.
  for (const char c : url) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7f) return false;
    if (std::string_view("\"<>\\^`{|}").find(c) != std::string_view::npos) return false;
  }
  const std::string_view rest = url.substr(colon + 3);
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.find('@') != std::string_view::npos) return false;  // no user name in a link
  std::string_view host = authority;
  std::string_view port;
  if (!host.empty() && host.front() == '[') {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos || close == 1) return false;
    for (const char c : host.substr(1, close - 1)) {
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
    }
    port = host.substr(close + 1);
    if (!port.empty() && port.front() != ':') return false;
  } else {
    const std::size_t at = host.find(':');
    if (at != std::string_view::npos) {
      port = host.substr(at);
      host = host.substr(0, at);
    }
    if (host.empty() || host.front() == '-' || host.front() == '.') return false;
    for (const char c : host) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') return false;
    }
  }
  if (!port.empty()) {
    port.remove_prefix(1);
    if (port.empty() || port.size() > 5) return false;
    for (const char c : port) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
  }
  return true;
}

namespace {
// Text from a scene goes into the log; control characters would forge or garble its lines.
std::string Printable(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    out += (u < 0x20 || u == 0x7f) ? '?' : c;
  }
  return out;
}

bool Refused(const std::string& url) {
  if (IsWebAddress(url)) return false;
  Log::Warning("not opening '" + Printable(url) +
               "': not a web address (only http: and https: are opened)");
  return true;
}
}  // namespace

void SystemBrowserOpener::Open(const std::string& url) {
  if (Refused(url)) return;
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
  if (Refused(url)) return;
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
