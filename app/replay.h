#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/game_setup.h"
#include "engine/core/state_digest.h"
#include "engine/input/recording.h"

namespace app {

// A recording that cannot be played: "FILE:LINE: what is wrong" (or "FILE:LINE:COLUMN: ...").
class RecordingError : public std::runtime_error {
 public:
  RecordingError(const std::string& file, std::size_t line, const std::string& what,
                 std::size_t column = 0);
};

// What a recording holds, read back.
struct Recording {
  static constexpr int kVersion = 1;

  struct BuildFile {
    std::string name;  // relative to the assets folder when it lies inside it
    std::string hash;
  };
  struct Digest {
    engine::StateDigest state;
    std::size_t line = 0;
  };
  struct End {
    std::uint64_t frame = 0;
    std::map<std::string, int> prefs;
    std::vector<std::string> events;  // events.jsonl lines of the run, times aside
  };

  std::vector<std::string> build;
  std::vector<BuildFile> files;
  std::uint64_t seed = 0;
  double step = 1.0 / 60.0;
  std::map<std::string, int> prefs;
  std::vector<engine::RecordedInput> frames;
  std::vector<Digest> digests;  // by frame
  End end;
};

// Reads a whole recording; throws RecordingError for anything broken or foreign.
Recording ReadRecording(const std::filesystem::path& file);

// An events.jsonl line without its time, the same for two runs of the same game.
std::string EventWithoutTime(const std::string& line);

// The level outcomes among a run's events, one line each ("level 2: won"), in order.
std::vector<std::string> LevelOutcomes(const std::vector<std::string>& events);

// The --record hook: writes the recording beside its final name while the run lasts and puts it
// in place when the run ends.
class RecordHook final : public PlayHooks {
 public:
  RecordHook(std::filesystem::path file, std::ostream& out);
  ~RecordHook() override;

  void DataFolder(const std::filesystem::path& folder) override;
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
  std::size_t eventsBefore_ = 0;
  std::unique_ptr<engine::InputRecorder> recorder_;
  std::uint64_t digests_ = 0;
};

// Plays a recording back (headless, or in a window when `options` allows one) in a scratch data
// folder; returns 0 when the run ends as recorded, 1 when it parted from it (said on stderr).
int ReplayRecording(PlayOptions options, const std::filesystem::path& file, std::ostream& out);

// The developer tools a run may take: at most one of record and replay (the command line sees
// to that); watching goes with a plain run.
struct RunTools {
  std::optional<std::string> record;
  std::optional<std::string> replay;
  bool watch = false;
};

// Plays the game with the tools asked for.
int PlayWithTools(PlayOptions options, const RunTools& tools, std::ostream& out);

// A digest as the recording's line keeps it.
std::string DigestLine(const engine::StateDigest& digest);

// What a run's bodies add to a digest: every RigidBody's pose and speeds.
std::vector<engine::ComponentDigester> GameDigesters();

}  // namespace app
