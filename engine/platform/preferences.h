#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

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

// `prefs.json` in the data folder: a JSON object of integers, rewritten atomically on every
// change. A damaged file is reported, read as empty and moved aside before it is replaced.
class FilePreferences final : public MemoryPreferences {
 public:
  explicit FilePreferences(std::filesystem::path file);
  const std::filesystem::path& file() const { return file_; }
  // Where a damaged file was kept, once it has been moved aside.
  const std::optional<std::filesystem::path>& keptDamagedFile() const { return keptAside_; }

 private:
  void Changed() override;
  std::filesystem::path file_;
  bool damaged_ = false;
  std::optional<std::filesystem::path> keptAside_;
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

  static void Use(std::shared_ptr<IPreferenceStore> store);
  static IPreferenceStore& Store();
};

// `$XDG_DATA_HOME/freezecatch` (or ~/.local/share/freezecatch), or the given folder; created.
std::filesystem::path ResolveDataFolder(const std::optional<std::filesystem::path>& override);

}  // namespace engine
