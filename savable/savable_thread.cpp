#include "savable/savable_thread.h"

#include <exception>
#include <utility>

#include "engine/core/log.h"
#include "savable/save_errors.h"
#include "savable/save_format.h"

namespace Template::Scripts::Savable {

SavableThread::SavableThread(SavableContext context, std::shared_ptr<IFileInterface> file,
                             ISavableContainer& container)
    : _file(std::move(file)), _context(std::move(context)), _container(container) {}

SavableThread::~SavableThread() {
  Dispose();
  Join();
}

void SavableThread::StartAutoSave() {
  if (_isAutoSave.load(std::memory_order_acquire)) {
    engine::Log::Warning("Thread is already started");
    return;
  }
  // A loop stopped by Dispose may still be finishing its pass; never let two run at once.
  Join();
  _isAutoSave.store(true, std::memory_order_release);
  worker_ = std::thread([this] { AutoSave(); });
}

void SavableThread::AutoSave() {
  // Held by the loop itself, so both outlive a store destroyed from inside the file's callback.
  const std::shared_ptr<std::atomic<bool>> gone = ownerGone_;
  const std::shared_ptr<IFileInterface> file = _file;
  while (_isAutoSave.load(std::memory_order_acquire)) {
    const std::uint64_t s = _container.SavedTimes();
    if (s > _currentSaveTime.load(std::memory_order_relaxed)) {
      try {
        WriteFile();
        if (gone->load(std::memory_order_acquire)) return;
        _currentSaveTime.store(s, std::memory_order_release);
      } catch (...) {
        if (gone->load(std::memory_order_acquire)) return;
        // Swallowed on purpose: the next pass tries again.
        _currentSaveTime.store(0, std::memory_order_release);
      }
    }
    std::unique_lock lock(sleepMutex_);
    wake_.wait_for(lock, kPollInterval,
                   [this] { return !_isAutoSave.load(std::memory_order_acquire); });
  }
}

Savable::DataSource& SavableThread::ReadFile(Savable::DataSource& dataSource) {
  std::vector<std::uint8_t> bytes;
  try {
    bytes = _file->ReadBytes(_context.SourceFilePath);
  } catch (const std::exception& e) {
    throw SaveLoadError(_context.SourceFilePath, e.what());
  }
  try {
    dataSource = DecodeSaveFile(bytes);
  } catch (const SaveFormatError& e) {
    throw SaveLoadError(_context.SourceFilePath, e.what());
  }
  return dataSource;
}

void SavableThread::WriteFile() {
  const Savable::DataSource snapshot = _container.DataSource();
  // The file sees a path of this call's own: its callback may destroy the store.
  const std::string path = _context.SourceFilePath;
  const std::shared_ptr<IFileInterface> file = _file;
  file->WriteBytes(path, EncodeSaveFile(snapshot));
}

void SavableThread::Dispose() {
  {
    // Under the sleep mutex so the loop cannot miss the wake between its check and its wait.
    std::lock_guard lock(sleepMutex_);
    _isAutoSave.store(false, std::memory_order_release);
  }
  wake_.notify_all();
}

void SavableThread::Join() {
  if (!worker_.joinable()) return;
  if (worker_.get_id() == std::this_thread::get_id()) {
    // A store destroyed from inside its own file callback cannot wait for itself: the loop is
    // told instead, and returns as soon as the callback does.
    ownerGone_->store(true, std::memory_order_release);
    worker_.detach();
  } else {
    worker_.join();
  }
}

}  // namespace Template::Scripts::Savable
