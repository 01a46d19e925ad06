#include "engine/platform/event_log_writer.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>
#ifndef __EMSCRIPTEN__
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

#include "engine/core/log.h"

namespace engine {

namespace {

struct Line {
  std::filesystem::path file;
  std::string text;  // without its newline
  std::uintmax_t rotateAt;
};

[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& path,
                       int error = errno) {
  throw std::system_error(error, std::generic_category(), what + " '" + path.string() + "'");
}

// The open logs, touched by one thread at a time: the writer's, or the caller's while lines are
// written at once.
class OpenLogs {
 public:
  // Writes one line; the warning to log when it could not.
  std::optional<std::string> Write(const Line& line) {
    try {
      Log& log = logs_[line.file.string()];
      if (log.fd < 0 || !StillNamed(log)) Open(log, line.file);
      std::string text;
      text.reserve(line.text.size() + 2);
      std::uintmax_t size = Size(log);
      if (size > 0 && size + line.text.size() + 1 > line.rotateAt) {
        std::filesystem::path previous = log.target;
        previous += ".1";
        if (::rename(log.target.c_str(), previous.c_str()) != 0) Fail("cannot rotate", log.target);
        Open(log, line.file);
        size = Size(log);
      }
      // A line cut short by a crash, or a file someone else wrote, must not swallow this one.
      if (size > 0 && LastByte(log, size) != '\n') text.push_back('\n');
      text.append(line.text).push_back('\n');
      // Under a file size limit only part of the line would fit: refused whole instead.
      struct rlimit limit {};
      if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
          size + text.size() > limit.rlim_cur) {
        Fail("cannot write", log.target, EFBIG);
      }
      WriteAll(log, text);
      return std::nullopt;
    } catch (const std::exception& e) {
      logs_.erase(line.file.string());
      return "could not record to " + line.file.filename().string() + ": " + e.what();
    }
  }
  void CloseAll() { logs_.clear(); }

 private:
  struct Log {
    std::filesystem::path target;  // where the name leads, links followed
    int fd = -1;

    Log() = default;
    ~Log() { Reset(-1); }
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;
    void Reset(int opened) {
      if (fd >= 0) ::close(fd);
      fd = opened;
    }
  };

  static void Open(Log& log, const std::filesystem::path& file) {
    log.Reset(-1);
    log.target = ResolveWriteTarget(file);
    const int fd = ::open(log.target.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) Fail("cannot open", log.target);
    log.Reset(fd);
  }
  // The name still leads to the file held open: nobody rotated or removed it meanwhile.
  static bool StillNamed(const Log& log) {
    struct stat named {};
    struct stat held {};
    return ::stat(log.target.c_str(), &named) == 0 && ::fstat(log.fd, &held) == 0 &&
           named.st_dev == held.st_dev && named.st_ino == held.st_ino;
  }
  static std::uintmax_t Size(const Log& log) {
    struct stat held {};
    if (::fstat(log.fd, &held) != 0) Fail("cannot look up", log.target);
    return static_cast<std::uintmax_t>(held.st_size);
  }
  static char LastByte(const Log& log, std::uintmax_t size) {
    char last = '\n';
    if (::pread(log.fd, &last, 1, static_cast<off_t>(size - 1)) != 1) return '\n';
    return last;
  }
  static void WriteAll(const Log& log, std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(log.fd, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        Fail("cannot write", log.target);
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  std::map<std::string, Log> logs_;
};

#ifdef __EMSCRIPTEN__

// The browser build runs without threads: every line is written at once.
class Writer {
 public:
  void Append(Line line) {
    if (auto warning = logs_.Write(line)) Log::Warning(*warning);
  }
  void Flush() {}
  void Close() { logs_.CloseAll(); }
  void WriteInBackground(bool) {}

 private:
  OpenLogs logs_;
};

#else

// Writes the lines it is handed in their order, on a thread of its own once asked to.
class Writer {
 public:
  Writer() = default;
  ~Writer() { Stop(); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  void Append(Line line) {
    ReportFailures();
    {
      std::lock_guard lock(mutex_);
      if (!background_) {
        if (auto warning = logs_.Write(line)) Log::Warning(*warning);
        return;
      }
      queue_.push_back(std::move(line));
    }
    wake_.notify_one();
  }

  void Flush() {
    {
      std::unique_lock lock(mutex_);
      written_.wait(lock, [this] { return queue_.empty() && !busy_; });
    }
    ReportFailures();
  }

  void Close() {
    {
      std::unique_lock lock(mutex_);
      written_.wait(lock, [this] { return queue_.empty() && !busy_; });
      // The thread, if any, waits for lines now: the logs are this thread's until it unlocks.
      logs_.CloseAll();
    }
    ReportFailures();
  }

  void WriteInBackground(bool on) {
    if (!on) {
      Stop();
      ReportFailures();
      return;
    }
    std::lock_guard lock(mutex_);
    if (thread_.joinable()) return;
    thread_ = std::thread([this] { Run(); });
    background_ = true;
  }

 private:
  // Writes what the thread still holds, then ends it.
  void Stop() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
      background_ = false;
    }
    wake_.notify_one();
    thread_.join();
    std::lock_guard lock(mutex_);
    stop_ = false;
  }

  void Run() {
    std::unique_lock lock(mutex_);
    std::vector<Line> batch;
    std::vector<std::string> failures;
    for (;;) {
      wake_.wait(lock, [this] { return !queue_.empty() || stop_; });
      if (queue_.empty()) return;
      batch.swap(queue_);
      busy_ = true;
      lock.unlock();
      for (const Line& line : batch) {
        if (auto warning = logs_.Write(line)) failures.push_back(std::move(*warning));
      }
      batch.clear();
      lock.lock();
      busy_ = false;
      if (!failures.empty()) {
        for (std::string& f : failures) failures_.push_back(std::move(f));
        failures.clear();
        failed_.store(true, std::memory_order_release);
      }
      if (queue_.empty()) written_.notify_all();
    }
  }

  // The writer's failures are logged by the game's thread, as any other warning.
  void ReportFailures() {
    if (!failed_.load(std::memory_order_acquire)) return;
    std::vector<std::string> failures;
    {
      std::lock_guard lock(mutex_);
      failures.swap(failures_);
      failed_.store(false, std::memory_order_relaxed);
    }
    for (const std::string& f : failures) Log::Warning(f);
  }

  std::mutex mutex_;
  std::condition_variable wake_;     // lines or the stop for the thread
  std::condition_variable written_;  // nothing held nor being written
  std::vector<Line> queue_;
  bool busy_ = false;
  bool stop_ = false;
  std::vector<std::string> failures_;
  std::atomic<bool> failed_{false};
  bool background_ = false;
  OpenLogs logs_;  // the thread's while it runs, under the lock otherwise
  std::thread thread_;
};

#endif

Writer& TheWriter() {
  static Writer writer;
  return writer;
}

}  // namespace

void EventLogWriter::Append(const std::filesystem::path& file, std::string line,
                            std::uintmax_t rotateAt) {
  TheWriter().Append(Line{file, std::move(line), rotateAt});
}

void EventLogWriter::Flush() {
  TheWriter().Flush();
}

void EventLogWriter::Close() {
  TheWriter().Close();
}

void EventLogWriter::WriteInBackground(bool on) {
  TheWriter().WriteInBackground(on);
}

}  // namespace engine
