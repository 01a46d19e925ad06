#pragma once

// The --record tool: the run's recording, written while it plays.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/game_setup.h"
#include "app/replay/recording_format.h"
#include "engine/input/recording.h"
#include "engine/platform/jsonl_log.h"

namespace app {

// The --record hook: writes the recording beside its final name while the run lasts and puts it
// in place when the run ends.
//
// The header lists every file of the build with the hash of its bytes: reading and parsing them
// all is a good part of a short run's start. With the run's loader at hand, a thread of its own
// does that while the run starts and plays, through the loader's parse cache (what either reads,
// the other takes from there); what the run records meanwhile waits in memory behind the header,
// which goes first into the file at the next level start once it is made (at the end at the
// latest).
class RecordHook final : public PlayHooks {
 public:
  RecordHook(std::filesystem::path file, std::ostream& out);
  ~RecordHook() override;

  void DataFolder(const std::filesystem::path& folder) override;
  // The build's files are then read for the header through the run's loader.
  void Loader(const engine::SceneLoader& loader) override { loader_ = &loader; }
  void LoaderClosing() override;
  void Configure(engine::EngineOptions& options, const engine::IPreferenceStore& prefs) override;
  void Started(engine::Engine& engine, engine::SceneLoader& loader) override;
  int Finished(int code) override;
  bool ReadsTheBuild() const override { return true; }

  // Frames recorded so far, and the bytes of their input lines.
  std::uint64_t frames() const { return recorder_ ? recorder_->lastFrame() : 0; }
  std::uint64_t inputBytes() const { return recorder_ ? recorder_->bytesWritten() : 0; }
  std::uint64_t levelStarts() const { return digests_; }

 private:
  void WriteLine(const std::string& line);
  // Writes the header, and what was recorded before it was made, once its files are listed;
  // `wait`s for them, or does nothing while they are not.
  void PutHeader(bool wait);
  void JoinFiles();
  // The stream's bytes, on their way to the file (or to `pending_` until the header is in).
  static ssize_t Written(void* self, const char* data, std::size_t size);
  bool WriteOut(const char* data, std::size_t size);

  std::filesystem::path file_;
  std::filesystem::path part_;
  std::ostream& out_;
  int fd_ = -1;                  // the .part file
  std::FILE* stream_ = nullptr;  // what the run writes, through Written
  std::vector<char> streamBuffer_;
  std::string pending_;
  bool headerPut_ = false;
  bool gap_ = false;       // a write of the header or of what waited for it failed
  nlohmann::json header_;  // all but the files, which the thread lists
  std::thread lister_;
  std::atomic<bool> listed_{false};
  std::vector<Recording::BuildFile> files_;
  std::exception_ptr listError_;
  std::filesystem::path dataFolder_;
  const engine::SceneLoader* loader_ = nullptr;
  std::optional<engine::DataFileLines> events_;
  std::unique_ptr<engine::InputRecorder> recorder_;
  std::uint64_t digests_ = 0;
};

}  // namespace app
