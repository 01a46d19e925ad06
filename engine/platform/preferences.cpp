#include "engine/platform/preferences.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <utility>
#ifndef __EMSCRIPTEN__
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

#include "engine/core/log.h"
#include "engine/io/json_text.h"
#include "engine/platform/atomic_file.h"

namespace engine {

int MemoryPreferences::GetInt(const std::string& key, int defaultValue) const {
  auto it = values_.find(key);
  return it == values_.end() ? defaultValue : it->second;
}

void MemoryPreferences::SetInt(const std::string& key, int value) {
  values_[key] = value;
  Changed();
}

void MemoryPreferences::DeleteKey(const std::string& key) {
  if (values_.erase(key)) Changed();
}

std::map<std::string, int> ParsePreferences(const std::string& text, const std::string& fileName) {
  nlohmann::json doc;
  try {
    doc = ParseJsonText(text, fileName);
  } catch (const JsonTextError& e) {
    throw std::runtime_error(fileName + ": line " + std::to_string(e.line) + ", column " +
                             std::to_string(e.column) + ": malformed JSON: " + e.detail);
  }
  if (!doc.is_object()) throw std::runtime_error(fileName + ": expected a JSON object of integers");
  std::map<std::string, int> values;
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    const auto& v = it.value();
    const bool isInt = v.is_number_integer();
    const long long n = isInt ? v.get<long long>() : 0;
    if (!isInt || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) {
      throw std::runtime_error(fileName + ": key \"" + it.key() +
                               "\": expected a 32-bit integer, got " + v.dump());
    }
    values[it.key()] = static_cast<int>(n);
  }
  return values;
}

std::string FormatPreferences(const std::map<std::string, int>& values) {
  // Written in one pass over the sorted keys, the way a JSON object of them dumps with an
  // indent of 2: an ordered JSON object built key by key searched every key on each insert,
  // which made a file of 100,000 keys take a quarter of a minute.
  if (values.empty()) return "{}\n";
  std::string out = "{\n";
  bool first = true;
  for (const auto& [key, value] : values) {
    out += first ? "  " : ",\n  ";
    first = false;
    out += nlohmann::json(key).dump();  // quoted and escaped as JSON requires
    out += ": ";
    out += std::to_string(value);
  }
  out += "\n}\n";
  return out;
}

namespace {
// Live PreferencesFlush modules: while there is one, the frame loop writes the preferences.
int g_frameFlushes = 0;
}  // namespace

FilePreferences::FilePreferences(std::filesystem::path file) : file_(std::move(file)) {
  std::error_code ec;
  const auto status = std::filesystem::status(file_, ec);
  if (status.type() == std::filesystem::file_type::not_found) return;  // a fresh install
  if (std::filesystem::is_directory(status)) {
    // Not a damaged file to keep aside: someone's folder, which the game must not move.
    Log::Warning(file_.string() +
                 ": is a folder, not a preferences file — the preferences are read as empty and "
                 "cannot be saved until it is moved away");
    return;
  }
  std::string problem;
  std::string text;
  if (ec) {
    problem = "cannot read the preferences file: " + ec.message();
  } else if (!std::filesystem::is_regular_file(status)) {
    problem = "is not a regular file";
  } else {
    std::ifstream in(file_, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    if (!in || in.bad()) {
      problem = std::string("cannot read the preferences file: ") + std::strerror(errno);
    }
    text = buffer.str();
  }
  try {
    if (!problem.empty()) throw std::runtime_error(file_.string() + ": " + problem);
    values_ = ParsePreferences(text, file_.string());
  } catch (const std::exception& e) {
    damaged_ = true;
    Log::Warning(std::string(e.what()) +
                 " — the preferences are read as empty; the damaged file is kept beside it");
  }
}

namespace {

// One replace of the file; the reason it failed, if it did.
std::optional<std::string> Replace(const std::filesystem::path& file, const std::string& text) {
  try {
    WriteFileAtomically(file, text);
    return std::nullopt;
  } catch (const std::exception& e) {
    return std::string("cannot save preferences: ") + e.what();
  }
}

// What the writer has finished since it was last asked.
struct WriteOutcome {
  // Of the latest write: empty when it reached the disk.
  std::optional<std::string> error;
  // The latest failure among them, for the log (a newer write may have succeeded since).
  std::optional<std::string> failure;
};

}  // namespace

#ifdef __EMSCRIPTEN__

// The browser build runs without threads: the "background" write is made at once.
class FilePreferences::Writer {
 public:
  explicit Writer(std::filesystem::path file) : file_(std::move(file)) {}
  void HandOver(std::string text) {
    auto error = Replace(file_, text);
    outcome_ = WriteOutcome{error, error};
  }
  void WaitUntilWritten() {}
  std::optional<WriteOutcome> Take() { return std::exchange(outcome_, std::nullopt); }

 private:
  std::filesystem::path file_;
  std::optional<WriteOutcome> outcome_;
};

#else

// Writes the texts it is handed on a thread of its own, newest first: a text still waiting when
// a newer one comes is dropped, as the newer one holds all of its changes.
class FilePreferences::Writer {
 public:
  explicit Writer(std::filesystem::path file)
      : file_(std::move(file)), thread_([this] { Run(); }) {}

  // Writes what it still holds, then ends the thread.
  ~Writer() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  void HandOver(std::string text) {
    {
      std::lock_guard lock(mutex_);
      next_ = std::move(text);
    }
    wake_.notify_one();
  }

  void WaitUntilWritten() {
    std::unique_lock lock(mutex_);
    written_.wait(lock, [this] { return !next_ && !busy_; });
  }

  std::optional<WriteOutcome> Take() {
    // Every frame asks; most frames nothing has finished, and then no lock is taken.
    if (!finished_.load(std::memory_order_acquire)) return std::nullopt;
    std::lock_guard lock(mutex_);
    finished_.store(false, std::memory_order_relaxed);
    return std::exchange(outcome_, std::nullopt);
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return next_ || stop_; });
      if (!next_) return;
      const std::string text = std::move(*next_);
      next_.reset();
      busy_ = true;
      lock.unlock();
      std::optional<std::string> error = Replace(file_, text);
      lock.lock();
      busy_ = false;
      if (!outcome_) outcome_.emplace();
      if (error) outcome_->failure = error;
      outcome_->error = std::move(error);
      finished_.store(true, std::memory_order_release);
      if (!next_) written_.notify_all();
    }
  }

  const std::filesystem::path file_;
  std::mutex mutex_;
  std::condition_variable wake_;     // a text or the stop for the thread
  std::condition_variable written_;  // nothing held nor being written
  std::optional<std::string> next_;
  bool busy_ = false;
  bool stop_ = false;
  std::optional<WriteOutcome> outcome_;
  std::atomic<bool> finished_{false};
  // Last: it starts running at once, on the members above.
  std::thread thread_;
};

#endif

FilePreferences::~FilePreferences() {
  Flush();
}

void FilePreferences::WriteInBackground() {
  if (!writer_) writer_ = std::make_unique<Writer>(file_);
}

void FilePreferences::Changed() {
  pending_ = true;
  if (g_frameFlushes == 0) Write();
}

void FilePreferences::Flush() {
  if (pending_) {
    Write();
  } else if (writer_) {
    writer_->WaitUntilWritten();
    Collect();
  }
}

void FilePreferences::StartFlush() {
  if (!writer_) {
    Flush();
    return;
  }
  Collect();
  if (pending_) HandOver();
}

void FilePreferences::Write() {
  if (writer_) {
    // Through the writer even now, so that this write cannot land before an older one.
    HandOver();
    writer_->WaitUntilWritten();
    Collect();
    return;
  }
  pending_ = false;
  if (!KeepDamagedAside()) return;
  writeError_ = Replace(file_, FormatPreferences(values_));
  if (writeError_) Log::Error(*writeError_);
}

void FilePreferences::HandOver() {
  pending_ = false;
  if (KeepDamagedAside()) writer_->HandOver(FormatPreferences(values_));
}

void FilePreferences::Collect() {
  std::optional<WriteOutcome> outcome = writer_->Take();
  if (!outcome) return;
  if (outcome->failure) Log::Error(*outcome->failure);
  writeError_ = std::move(outcome->error);
}

bool FilePreferences::KeepDamagedAside() {
  if (!damaged_) return true;
  // Keep what the player had before the first write replaces it.
  const auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
  std::filesystem::path aside = file_;
  aside += ".damaged-" + std::to_string(stamp);
  std::error_code ec;
  std::filesystem::rename(file_, aside, ec);
  if (ec) {
    writeError_ = "cannot keep the damaged preferences file '" + file_.string() +
                  "' aside: " + ec.message() + "; it is left in place and not overwritten";
    Log::Error(*writeError_);
    return false;
  }
  keptAside_ = aside;
  damaged_ = false;
  return true;
}

namespace {
std::shared_ptr<IPreferenceStore>& CurrentStore() {
  static std::shared_ptr<IPreferenceStore> store = std::make_shared<MemoryPreferences>();
  return store;
}
}  // namespace

void Preferences::Use(std::shared_ptr<IPreferenceStore> store) {
  CurrentStore()->Flush();
  CurrentStore() = store ? std::move(store) : std::make_shared<MemoryPreferences>();
}

IPreferenceStore& Preferences::Store() {
  return *CurrentStore();
}

PreferencesFlush::PreferencesFlush(Engine&) {
  ++g_frameFlushes;
}

PreferencesFlush::~PreferencesFlush() {
  --g_frameFlushes;
  Preferences::Flush();
}

std::filesystem::path ResolveDataFolder(const std::optional<std::filesystem::path>& override) {
  std::filesystem::path folder;
  if (override) {
    folder = *override;
  } else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    folder = std::filesystem::path(xdg) / "freezecatch";
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    folder = std::filesystem::path(home) / ".local" / "share" / "freezecatch";
  } else {
    throw std::runtime_error("no data folder: set XDG_DATA_HOME or HOME, or pass --data-dir");
  }
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace engine
