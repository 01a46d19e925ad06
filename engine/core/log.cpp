/*
 * Sends text at three severities to one shared spdlog logger that prints to stderr, and lets
 * callers record the same messages in memory. Log calls funnel through one helper to a lazily
 * built holder, and the logger fans each message out to its sinks. A capture adds its own sink on
 * construction and removes it on destruction, so it sees only what is logged in between.
 */
#include "engine/core/log.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <boost/stacktrace.hpp>
#include <mutex>
#include <sstream>

namespace engine {

struct LogCapture::Sink : spdlog::sinks::base_sink<std::mutex> {
  std::vector<LogRecord> records;
  // Separate from the mutex base_sink holds around sink_it_; the LogCapture readers take this one
  // to keep records still while they look.
  mutable std::mutex readMutex;

  void sink_it_(const spdlog::details::log_msg& msg) override {
    LogLevel level = msg.level >= spdlog::level::err    ? LogLevel::Error
                     : msg.level >= spdlog::level::warn ? LogLevel::Warning
                                                        : LogLevel::Info;
    std::lock_guard lock(readMutex);
    // The payload is only a view into the message being logged, so the text is copied to outlive
    // the call.
    records.push_back({level, std::string(msg.payload.data(), msg.payload.size())});
  }
  void flush_() override {}
};

namespace {

struct LoggerHolder {
  std::shared_ptr<spdlog::sinks::stderr_color_sink_mt> console =
      std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
  std::shared_ptr<spdlog::logger> logger;
  std::mutex mutex;

  LoggerHolder() {
    console->set_pattern("[%^%l%$] %v");
    logger = std::make_shared<spdlog::logger>("engine", console);
    logger->set_level(spdlog::level::info);
  }
};

LoggerHolder& Holder() {
  static LoggerHolder holder;
  return holder;
}

void Write(spdlog::level::level_enum level, std::string_view text) {
  // Text goes in as an argument, not as the format, so braces in it print literally.
  Holder().logger->log(level, "{}", text);
}

}  // namespace

void Log::Info(std::string_view text) {
  Write(spdlog::level::info, text);
}
void Log::Warning(std::string_view text) {
  Write(spdlog::level::warn, text);
}
void Log::Error(std::string_view text) {
  Write(spdlog::level::err, text);
}

void Log::Exception(std::string_view where, std::exception_ptr error) {
  // Stays as the message for a null pointer or a thrown type not derived from std::exception.
  std::string what = "unknown exception";
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  std::ostringstream text;
  // The trace is taken here, so it shows the path to this call rather than the throw point.
  text << where << ": " << what << "\n" << boost::stacktrace::stacktrace();
  Error(text.str());
}

void Log::SetConsoleEnabled(bool enabled) {
  // Changes the console sink's level, not the logger's, so captures keep recording while the
  // console is silent.
  Holder().console->set_level(enabled ? spdlog::level::trace : spdlog::level::off);
}

LogCapture::LogCapture() : sink_(std::make_shared<Sink>()) {
  auto& holder = Holder();
  std::lock_guard lock(holder.mutex);
  holder.logger->sinks().push_back(sink_);
}

LogCapture::~LogCapture() {
  auto& holder = Holder();
  std::lock_guard lock(holder.mutex);
  auto& sinks = holder.logger->sinks();
  // Matches by pointer, so other live captures and the console stay attached.
  sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
}

std::vector<LogRecord> LogCapture::Records() const {
  std::lock_guard lock(sink_->readMutex);
  return sink_->records;
}

std::size_t LogCapture::Count(LogLevel level) const {
  std::lock_guard lock(sink_->readMutex);
  return static_cast<std::size_t>(
      std::count_if(sink_->records.begin(), sink_->records.end(),
                    [&](const LogRecord& r) { return r.level == level; }));
}

bool LogCapture::Contains(LogLevel level, std::string_view text) const {
  std::lock_guard lock(sink_->readMutex);
  return std::any_of(sink_->records.begin(), sink_->records.end(), [&](const LogRecord& r) {
    // An empty text matches any record of that level.
    return r.level == level && r.text.find(text) != std::string::npos;
  });
}

void LogCapture::Clear() {
  std::lock_guard lock(sink_->readMutex);
  sink_->records.clear();
}

}  // namespace engine
