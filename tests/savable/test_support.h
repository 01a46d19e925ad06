#pragma once

#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "savable/file_interface.h"

namespace savable_test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Hex(std::initializer_list<int> bytes) {
  Bytes out;
  for (int b : bytes) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

inline Bytes Padded(Bytes content, std::size_t size) {
  content.resize(size, 0);
  return content;
}

// A file in memory that records every write and can refuse the next N of them. Safe to use from
// the worker thread while the test thread waits on it.
class MemoryFile final : public Template::Scripts::Savable::IFileInterface {
 public:
  explicit MemoryFile(Bytes initial = {}) : content_(std::move(initial)) {}

  void WriteBytes(const std::string& path, const Bytes& bytes) override {
    std::unique_lock lock(mutex_);
    ++calls_;
    writerThreads_.insert(std::this_thread::get_id());
    if (onWrite_) {
      auto hook = onWrite_;
      lock.unlock();
      hook(bytes);
      lock.lock();
    }
    if (refuse_ > 0) {
      --refuse_;
      changed_.notify_all();
      throw std::runtime_error("disk full");
    }
    paths_.push_back(path);
    writes_.push_back(bytes);
    content_ = bytes;
    changed_.notify_all();
  }

  Bytes ReadBytes(const std::string& path) override {
    std::lock_guard lock(mutex_);
    if (readError_) throw std::runtime_error("permission denied");
    return content_;
  }

  void RefuseNext(int n) {
    std::lock_guard lock(mutex_);
    refuse_ = n;
  }
  void FailReads() {
    std::lock_guard lock(mutex_);
    readError_ = true;
  }
  // Runs on the worker thread inside every WriteBytes, before the write is recorded.
  void OnWrite(std::function<void(const Bytes&)> hook) {
    std::lock_guard lock(mutex_);
    onWrite_ = std::move(hook);
  }

  int Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<Bytes> Writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
  }
  std::vector<std::string> Paths() const {
    std::lock_guard lock(mutex_);
    return paths_;
  }
  std::size_t WriterThreadCount() const {
    std::lock_guard lock(mutex_);
    return writerThreads_.size();
  }

  // Waits until `n` writes have succeeded. The limit only keeps a broken build from hanging.
  bool WaitForWrites(std::size_t n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return writes_.size() >= n; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Bytes content_;
  std::vector<Bytes> writes_;
  std::vector<std::string> paths_;
  std::set<std::thread::id> writerThreads_;
  std::function<void(const Bytes&)> onWrite_;
  int calls_ = 0;
  int refuse_ = 0;
  bool readError_ = false;
};

// Polls a condition that another thread makes true; the limit only guards against a hang.
inline bool Eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A fresh directory, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "fc_savable_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace savable_test
