#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/engine.h"

namespace engine {

// The game's persistent key/value store of 32-bit integers.
class IPreferenceStore {
 public:
  virtual ~IPreferenceStore() = default;
  virtual int GetInt(const std::string& key, int defaultValue) const = 0;
  virtual void SetInt(const std::string& key, int value) = 0;
  virtual bool HasKey(const std::string& key) const = 0;
  virtual void DeleteKey(const std::string& key) = 0;
  virtual std::map<std::string, int> All() const = 0;
  // Makes every change so far durable; stores without a file have nothing to do.
  virtual void Flush() {}
  // The frame loop's flush: starts making every change so far durable, and may return before
  // the disk is done with it (Flush waits for that).
  virtual void StartFlush() { Flush(); }
};

class MemoryPreferences : public IPreferenceStore {
 public:
  int GetInt(const std::string& key, int defaultValue) const override;
  void SetInt(const std::string& key, int value) override;
  bool HasKey(const std::string& key) const override { return values_.count(key) != 0; }
  void DeleteKey(const std::string& key) override;
  std::map<std::string, int> All() const override { return values_; }

 protected:
  virtual void Changed() {}
  std::map<std::string, int> values_;
};

// `prefs.json` in the data folder: a JSON object of integers, replaced atomically. Reads see a
// change at once. While the frame loop flushes the preferences (a PreferencesFlush lives), a
// change is written at the end of its frame, so a frame of many changes costs one write and a
// crash loses at most that frame; otherwise (tools, tests without a frame loop) each change is
// written at once. A damaged file is reported, read as empty and moved aside before it is
// replaced; a folder in its place is reported as such and left alone.
class FilePreferences final : public MemoryPreferences {
 public:
  explicit FilePreferences(std::filesystem::path file);
  // Writes what is still pending, and waits for a write in the background to finish.
  ~FilePreferences() override;
  FilePreferences(const FilePreferences&) = delete;
  FilePreferences& operator=(const FilePreferences&) = delete;

  // From now on the frame loop's flushes hand the file's new text to a thread of this store and
  // return at once, so a frame does not wait for the disk. The writes keep their order, and of
  // several handed over while one is being written only the newest is written next. Flush still
  // returns only once every change is on disk; a failed write is logged at the next flush or
  // frame and shows in writeError() from then on. The browser build has no threads: there every
  // write is still made at once.
  void WriteInBackground();

  // Returns once every change so far is on disk (or has failed to get there).
  void Flush() override;
  void StartFlush() override;
  const std::filesystem::path& file() const { return file_; }
  // Where a damaged file was kept, once it has been moved aside.
  const std::optional<std::filesystem::path>& keptDamagedFile() const { return keptAside_; }
  // Why the latest write failed; empty once the preferences are on disk. A write in the
  // background counts from the flush after it finished.
  const std::optional<std::string>& writeError() const { return writeError_; }

 private:
  class Writer;
  void Changed() override;
  void Write();
  // Moves a damaged file aside before the first write; false (and the error set) if it cannot.
  bool KeepDamagedAside();
  // Formats the values and gives them to the writer.
  void HandOver();
  // Takes in what the writer has finished since.
  void Collect();
  std::filesystem::path file_;
  bool damaged_ = false;
  bool pending_ = false;
  std::optional<std::filesystem::path> keptAside_;
  std::optional<std::string> writeError_;
  std::unique_ptr<Writer> writer_;
};

// Reads a preferences file; throws std::runtime_error naming the file and the place.
std::map<std::string, int> ParsePreferences(const std::string& text, const std::string& fileName);
std::string FormatPreferences(const std::map<std::string, int>& values);

// The game's preferences, as components use them. Defaults to an in-memory store.
class Preferences {
 public:
  static int GetInt(const std::string& key, int defaultValue = 0) {
    return Store().GetInt(key, defaultValue);
  }
  static void SetInt(const std::string& key, int value) { Store().SetInt(key, value); }
  static bool HasKey(const std::string& key) { return Store().HasKey(key); }
  static void DeleteKey(const std::string& key) { Store().DeleteKey(key); }

  static void Flush() { Store().Flush(); }

  // The store in use until the next Use; the one it replaces is flushed first.
  static void Use(std::shared_ptr<IPreferenceStore> store);
  static IPreferenceStore& Store();
};

// Makes the frame loop the preferences' flush point: the changes of a frame are written once, at
// its end (after the frame's drawing) and before a scene is torn down for the next one (a store
// that writes in the background is only handed them then), and when the engine goes away (then
// waiting for the disk). The app adds it to its engine before the first frame.
class PreferencesFlush final : public EngineModule {
 public:
  explicit PreferencesFlush(Engine& engine);
  ~PreferencesFlush() override;
  PreferencesFlush(const PreferencesFlush&) = delete;
  PreferencesFlush& operator=(const PreferencesFlush&) = delete;
  // After every other module's drawing (a screenshot is no reason to wait for the disk).
  int order() const override { return 1 << 20; }
  void Render() override { Preferences::Store().StartFlush(); }
  void SceneUnloading(Scene&) override { Preferences::Store().StartFlush(); }
};

// `$XDG_DATA_HOME/freezecatch` (or ~/.local/share/freezecatch), or the given folder; created.
std::filesystem::path ResolveDataFolder(const std::optional<std::filesystem::path>& override);

}  // namespace engine
