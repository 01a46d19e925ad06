#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// A well-formed http: or https: address with a host: the only kind the game hands to a browser.
// Anything else a scene might hold (file:, javascript:, an option-like "--help", control
// characters, spaces) is refused.
bool IsWebAddress(std::string_view url);

// Opens a web address in the system browser; the game keeps running.
class IUrlOpener {
 public:
  virtual ~IUrlOpener() = default;
  virtual void Open(const std::string& url) = 0;
};

// Starts `xdg-open URL` (or another program given the URL as its only argument) as a detached
// process with an argument vector: the address never passes through a shell, so whatever text a
// scene holds cannot become a command. Returns at once; a program that cannot be started is a
// warning in the log. An address that is not IsWebAddress is refused with a warning.
class SystemBrowserOpener final : public IUrlOpener {
 public:
  explicit SystemBrowserOpener(std::string program = "xdg-open") : program_(std::move(program)) {}
  void Open(const std::string& url) override;

 private:
  std::string program_;
};

// Headless runs and tests: refuses what a browser would be refused, keeps the other addresses
// and notes each in the log instead of opening it.
class RecordingUrlOpener final : public IUrlOpener {
 public:
  void Open(const std::string& url) override;
  std::vector<std::string> opened;
};

// The game-wide opener. Headless by default (a RecordingUrlOpener); the windowed game installs a
// SystemBrowserOpener.
class Browser {
 public:
  static IUrlOpener& Opener();
  static void Use(std::shared_ptr<IUrlOpener> opener);
};

inline void OpenURL(const std::string& url) {
  Browser::Opener().Open(url);
}

}  // namespace engine
