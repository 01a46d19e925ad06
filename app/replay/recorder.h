#pragma once

// The --record tool: the run's recording, written while it plays.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "app/game_setup.h"
#include "engine/input/recording.h"
#include "engine/platform/jsonl_log.h"

namespace app {

// The --record hook: writes the recording beside its final name while the run lasts and puts it
// in place when the run ends.
class RecordHook final : public PlayHooks {
 public:
  RecordHook(std::filesystem::path file, std::ostream& out);
  ~RecordHook() override;

  void DataFolder(const std::filesystem::path& folder) override;
  // The build's files are then read for the header through the run's loader.
  void Loader(const engine::SceneLoader& loader) override { loader_ = &loader; }
  void Configure(engine::EngineOptions& options, const engine::IPreferenceStore& prefs) override;
  void Started(engine::Engine& engine, engine::SceneLoader& loader) override;
  int Finished(int code) override;

  // Frames recorded so far, and the bytes of their input lines.
  std::uint64_t frames() const { return recorder_ ? recorder_->lastFrame() : 0; }
  std::uint64_t inputBytes() const { return recorder_ ? recorder_->bytesWritten() : 0; }
  std::uint64_t levelStarts() const { return digests_; }

 private:
  void WriteLine(const std::string& line);

  std::filesystem::path file_;
  std::filesystem::path part_;
  std::ostream& out_;
  std::FILE* stream_ = nullptr;
  std::filesystem::path dataFolder_;
  const engine::SceneLoader* loader_ = nullptr;
  std::optional<engine::DataFileLines> events_;
  std::unique_ptr<engine::InputRecorder> recorder_;
  std::uint64_t digests_ = 0;
};

}  // namespace app
