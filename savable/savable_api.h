#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "savable/data_source.h"
#include "savable/file_interface.h"
#include "savable/savable_api_utils.h"
#include "savable/savable_container.h"
#include "savable/savable_thread.h"

namespace Template::Scripts::Savable {

// The typed, id-keyed store. Answers every call from memory on the calling (game) thread and
// leaves the file to its worker, which rewrites it shortly after any change. Not meant to be
// called from several game-side threads at once.
class SavableAPI final : public ISavableContainer {
 public:
  // Reads the file once. A malformed file or a file-system error throws SaveLoadError and no
  // worker is started.
  SavableAPI(SavableContext context, std::shared_ptr<IFileInterface> file);
  // Stops the worker and waits for a write in progress; writes nothing more.
  ~SavableAPI() override;
  SavableAPI(const SavableAPI&) = delete;
  SavableAPI& operator=(const SavableAPI&) = delete;

  // Saves overwrite an existing id in place or append a new one. A 65,536th id of one type
  // throws std::length_error and changes nothing.
  void SaveInt(std::uint16_t id, std::int32_t value);
  void SaveUInt(std::uint16_t id, std::uint32_t value);
  void SaveLong(std::uint16_t id, std::int64_t value);
  void SaveULong(std::uint16_t id, std::uint64_t value);
  void SaveFloat(std::uint16_t id, float value);
  void SaveDouble(std::uint16_t id, double value);
  // Ill-formed UTF-8 is stored as U+FFFD, so what a get returns is what the file will hold.
  void SaveString(std::uint16_t id, const std::string& value);

  // Deletes count as a change even when the id is absent.
  void DeleteInt(std::uint16_t id);
  void DeleteUInt(std::uint16_t id);
  void DeleteLong(std::uint16_t id);
  void DeleteULong(std::uint16_t id);
  void DeleteFloat(std::uint16_t id);
  void DeleteDouble(std::uint16_t id);
  void DeleteString(std::uint16_t id);

  // An absent id gets the default stored as an entry, without counting as a change.
  std::int32_t GetInt(std::uint16_t id, std::int32_t defaultValue = 0);
  std::uint32_t GetUInt(std::uint16_t id, std::uint32_t defaultValue = 0);
  std::int64_t GetLong(std::uint16_t id, std::int64_t defaultValue = 0);
  std::uint64_t GetULong(std::uint16_t id, std::uint64_t defaultValue = 0);
  // The stored float, widened.
  double GetFloat(std::uint16_t id, float defaultValue = 0);
  double GetDouble(std::uint16_t id, double defaultValue = 0);
  std::string GetString(std::uint16_t id, const std::string& defaultValue = "");

  std::vector<std::uint16_t> GetAllIdsOfString() const;

  std::uint64_t SavedTimes() const override { return _savedTimes.load(std::memory_order_acquire); }
  // Safe from the worker thread; see the members below for how it stays consistent.
  Savable::DataSource DataSource() const override;

  // Stops the worker; no final write. The store still answers from memory afterwards.
  void Dispose();

  // The worker, for callers that need to know whether the file has caught up.
  const SavableThread& Worker() const { return _savable; }

 private:
  enum Section { kInt, kUInt, kLong, kULong, kFloat, kDouble, kString, kSectionCount };

  template <class T>
  void Save(Section s, std::uint16_t& count, std::vector<std::uint16_t>& ids,
            std::vector<T>& values, std::uint16_t id, T value);
  template <class T>
  void Delete(Section s, std::uint16_t& count, std::vector<std::uint16_t>& ids,
              std::vector<T>& values, std::uint16_t id);
  template <class T>
  T Get(Section s, std::uint16_t& count, std::vector<std::uint16_t>& ids, std::vector<T>& values,
        std::uint16_t id, T defaultValue);
  void CountChange() {
    _savedTimes.store(_savedTimes.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  }

  SavableThread _savable;
  std::atomic<std::uint64_t> _savedTimes{0};
  Savable::DataSource _data;

  // How the worker's snapshot stays consistent without a lock on the common path:
  // - every change of shape (append, delete) and every string change happens under dataMutex_,
  //   and the snapshot is copied under it too, so counts and arrays always agree;
  // - overwriting a number of an existing id, the frequent call, takes no lock: it is an atomic
  //   store inside a sequence window (odd while writing), and the snapshot retries its copy
  //   when the sequence moved; after a few retries it raises copyWanted_, which sends the game
  //   thread through the lock until the copy is done;
  // - the game thread is the only writer, so its own reads need no lock; numbers that the
  //   worker may be copying are read atomically all the same.
  mutable std::mutex dataMutex_;
  std::atomic<std::uint64_t> sequence_{0};
  mutable std::atomic<bool> copyWanted_{false};
  std::array<IdIndex, kSectionCount> indexes_;
};

}  // namespace Template::Scripts::Savable
