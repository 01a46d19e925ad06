#include "engine/platform/event_log_writer.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <optional>
#include <string>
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

// A line waiting for the writer's thread. The queue keeps its lines once written, so that the
// next ones reuse their buffers: a line handed over in play allocates nothing once warm.
struct Line {
  std::string file;  // the log's path
  std::string text;  // without its newline
  std::uintmax_t rotateAt = 0;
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
  // Writes one line; the warning to log when it could not. Once a log is open, a line allocates
  // nothing: the log is found by its path as given and the bytes are put together in a buffer
  // kept for the next line.
  std::optional<std::string> Write(std::string_view file, std::string_view line,
                                   std::uintmax_t rotateAt) {
    try {
      auto found = logs_.find(file);
      if (found == logs_.end()) found = logs_.try_emplace(std::string(file)).first;
      Log& log = found->second;
      if (log.fd < 0 || !StillNamed(log)) Open(log, file);
      std::string& text = text_;
      text.clear();
      text.reserve(line.size() + 2);
      std::uintmax_t size = Size(log);
      if (size > 0 && size + line.size() + 1 > rotateAt) {
        std::filesystem::path previous = log.target;
        previous += ".1";
        if (::rename(log.target.c_str(), previous.c_str()) != 0) Fail("cannot rotate", log.target);
        Open(log, file);
        size = Size(log);
      }
      // A line cut short by a crash, or a file someone else wrote, must not swallow this one.
      if (size > 0 && LastByte(log, size) != '\n') text.push_back('\n');
      text.append(line).push_back('\n');
      // Under a file size limit only part of the line would fit: refused whole instead.
      struct rlimit limit {};
      if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
          size + text.size() > limit.rlim_cur) {
        Fail("cannot write", log.target, EFBIG);
      }
      WriteAll(log, text);
      return std::nullopt;
    } catch (const std::exception& e) {
      if (auto found = logs_.find(file); found != logs_.end()) logs_.erase(found);
      return "could not record to " + std::filesystem::path(file).filename().string() + ": " +
             e.what();
    }
  }
  std::optional<std::string> Write(const Line& line) {
    return Write(line.file, line.text, line.rotateAt);
  }
  // The log's entry and its target made before its first line, and room for that line's bytes.
  void Prepare(std::string_view file, std::size_t lineRoom) {
    auto found = logs_.find(file);
    if (found == logs_.end()) found = logs_.try_emplace(std::string(file)).first;
    Log& log = found->second;
    if (log.fd < 0 && !log.resolved) {
      try {
        log.target = ResolveWriteTarget(std::filesystem::path(file));
        log.resolved = true;
      } catch (const std::exception&) {
        // Left to the first line, which reports it as any failed open.
      }
    }
    text_.reserve(lineRoom + 2);
  }
  void CloseAll() { logs_.clear(); }

 private:
  struct Log {
    std::filesystem::path target;  // where the name leads, links followed
    int fd = -1;
    bool resolved = false;  // `target` was looked up ahead, for the first open

    Log() = default;
    ~Log() { Reset(-1); }
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;
    void Reset(int opened) {
      if (fd >= 0) ::close(fd);
      fd = opened;
    }
  };

  static void Open(Log& log, std::string_view file) {
    log.Reset(-1);
    // Looked up ahead for the first open only: opened again (rotated, or renamed by someone
    // else), a log follows its name as it leads now.
    if (!std::exchange(log.resolved, false)) {
      log.target = ResolveWriteTarget(std::filesystem::path(file));
    }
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

  std::map<std::string, Log, std::less<>> logs_;
  std::string text_;  // the bytes of the line being written
};

#ifdef __EMSCRIPTEN__

// The browser build runs without threads: every line is written at once.
class Writer {
 public:
  void Append(std::string_view file, std::string_view text, std::uintmax_t rotateAt) {
    if (auto warning = logs_.Write(file, text, rotateAt)) Log::Warning(*warning);
  }
  void Prepare(std::string_view file, std::size_t lineRoom) { logs_.Prepare(file, lineRoom); }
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

  void Append(std::string_view file, std::string_view text, std::uintmax_t rotateAt) {
    ReportFailures();
    {
      std::lock_guard lock(mutex_);
      if (!background_) {
        if (auto warning = logs_.Write(file, text, rotateAt)) Log::Warning(*warning);
        return;
      }
      if (queued_ == queue_.size()) queue_.emplace_back();
      Line& line = queue_[queued_++];
      line.file.assign(file);
      line.text.assign(text);
      line.rotateAt = rotateAt;
    }
    wake_.notify_one();
  }

  void Flush() {
    {
      std::unique_lock lock(mutex_);
      written_.wait(lock, [this] { return queued_ == 0 && !busy_; });
    }
    ReportFailures();
  }

  void Prepare(std::string_view file, std::size_t lineRoom) {
    {
      std::unique_lock lock(mutex_);
      // The thread, if any, holds nothing now: the logs and both halves of the queue are this
      // thread's until it unlocks.
      written_.wait(lock, [this] { return queued_ == 0 && !busy_; });
      logs_.Prepare(file, lineRoom);
      // The lines handed over and those the thread hands back trade places at every turn.
      for (std::vector<Line>* lines : {&queue_, &batch_}) {
        if (lines->size() < kPreparedLines) lines->resize(kPreparedLines);
        for (Line& line : *lines) {
          line.file.reserve(file.size());
          line.text.reserve(lineRoom);
        }
      }
    }
    ReportFailures();
  }

  void Close() {
    {
      std::unique_lock lock(mutex_);
      written_.wait(lock, [this] { return queued_ == 0 && !busy_; });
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
    std::vector<Line>& batch = batch_;
    std::vector<std::string> failures;
    for (;;) {
      wake_.wait(lock, [this] { return queued_ != 0 || stop_; });
      if (queued_ == 0) return;
      batch.swap(queue_);
      const std::size_t count = std::exchange(queued_, 0);
      busy_ = true;
      lock.unlock();
      for (std::size_t i = 0; i < count; ++i) {
        if (auto warning = logs_.Write(batch[i])) failures.push_back(std::move(*warning));
      }
      lock.lock();
      busy_ = false;
      if (!failures.empty()) {
        for (std::string& f : failures) failures_.push_back(std::move(f));
        failures.clear();
        failed_.store(true, std::memory_order_release);
      }
      if (queued_ == 0) written_.notify_all();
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
  // Lines waiting at a frame's end, a handful at most: room for that many is made up front.
  static constexpr std::size_t kPreparedLines = 4;
  std::vector<Line> queue_;  // the first `queued_` wait; the rest are room kept
  // The lines the thread took from the queue; once written they go back to it as room for new
  // ones. The thread's while it is busy, under the lock otherwise.
  std::vector<Line> batch_;
  std::size_t queued_ = 0;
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

void EventLogWriter::Append(const std::filesystem::path& file, std::string_view line,
                            std::uintmax_t rotateAt) {
  TheWriter().Append(file.native(), line, rotateAt);
}

namespace {

bool PlainName(std::string_view name) {
  return !name.empty() && name.find('/') == std::string_view::npos;
}

// The path `folder / name` would make, in a buffer kept for the next line.
const std::string& InFolder(const std::filesystem::path& folder, std::string_view name) {
  thread_local std::string file;
  file.assign(folder.native());
  if (!file.empty() && file.back() != '/') file.push_back('/');
  file.append(name);
  return file;
}

}  // namespace

void EventLogWriter::AppendInFolder(const std::filesystem::path& folder, std::string_view name,
                                    std::string_view line, std::uintmax_t rotateAt) {
  if (!PlainName(name)) {
    Append(folder / name, line, rotateAt);
    return;
  }
  TheWriter().Append(InFolder(folder, name), line, rotateAt);
}

void EventLogWriter::PrepareInFolder(const std::filesystem::path& folder, std::string_view name,
                                     std::size_t lineRoom) {
  if (!PlainName(name)) return;
  TheWriter().Prepare(InFolder(folder, name), lineRoom);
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
