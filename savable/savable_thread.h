#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "savable/data_source.h"
#include "savable/file_interface.h"
#include "savable/savable_container.h"

namespace Template::Scripts::Savable {

// The store's file worker: reads the file once when the store is created, then rewrites it on a
// background thread whenever the container's change counter has moved past the last write.
class SavableThread {
 public:
  static constexpr auto kPollInterval = std::chrono::milliseconds(100);

  SavableThread(SavableContext context, std::shared_ptr<IFileInterface> file,
                ISavableContainer& container);
  // Stops the loop and waits for it, so the worker never outlives what it reads.
  ~SavableThread();
  SavableThread(const SavableThread&) = delete;
  SavableThread& operator=(const SavableThread&) = delete;

  // Starts the background loop; a second start while it runs only logs a warning.
  void StartAutoSave();
  // The loop: every 100 ms, writes when the counter moved; a failed write is retried next pass.
  void AutoSave();
  // Fills `dataSource` from the file and returns it. Throws SaveLoadError naming the file and,
  // for bad bytes, the offset.
  Savable::DataSource& ReadFile(Savable::DataSource& dataSource);
  // Encodes one snapshot of the container and hands it to the file in one call. Throws on any
  // failure; nothing reaches the file then.
  void WriteFile();
  // Asks the loop to stop at its next check; no final write. Does not wait.
  void Dispose();
  // Waits until the loop has returned (after Dispose); returns at once when none runs.
  void Join();

  bool IsAutoSave() const { return _isAutoSave.load(std::memory_order_acquire); }
  // The change counter that the last successful write covered; 0 after a failure.
  std::uint64_t CurrentSaveTime() const { return _currentSaveTime.load(std::memory_order_acquire); }

 private:
  std::shared_ptr<IFileInterface> _file;
  SavableContext _context;
  ISavableContainer& _container;
  std::atomic<std::uint64_t> _currentSaveTime{0};
  std::atomic<bool> _isAutoSave{false};

  // Lets Dispose cut the 100 ms sleep short instead of making the caller wait for it.
  std::mutex sleepMutex_;
  std::condition_variable wake_;
  // Shared with the running loop: set when the store is destroyed from inside its own file
  // callback, so the loop returns without touching the destroyed store again.
  std::shared_ptr<std::atomic<bool>> ownerGone_ = std::make_shared<std::atomic<bool>>(false);
  std::thread worker_;
};

}  // namespace Template::Scripts::Savable
