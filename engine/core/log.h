#pragma once

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

struct LogRecord {
  LogLevel level;
  std::string text;
};

// The engine log: three levels on spdlog. Safe to call from any thread.
class Log {
 public:
  static void Info(std::string_view text);
  static void Warning(std::string_view text);
  static void Error(std::string_view text);

  // Logs an exception that escaped a callback as an error, with the stack of the place where it
  // was caught, so the frame can go on and the developer still sees where it came from.
  static void Exception(std::string_view where, std::exception_ptr error);

  // Console output can be silenced (headless tests, the bot's own progress lines).
  static void SetConsoleEnabled(bool enabled);
};

// While alive, records every log line so tests can read what was logged.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogRecord> Records() const;
  std::size_t Count(LogLevel level) const;
  // True when a line of the level contains the text.
  bool Contains(LogLevel level, std::string_view text) const;
  void Clear();

  struct Sink;

 private:
  std::shared_ptr<Sink> sink_;
};

}  // namespace engine
