#pragma once

// The recording's file: a header line (the build, its files' hashes, the seed, the frame length,
// the preferences), one line a frame of input that changed, a digest line at every scene's start
// and an end line (the last frame, the preferences and the events of the run).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/state_digest.h"
#include "engine/input/recording.h"

namespace engine {
class SceneLoader;
}  // namespace engine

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
  // Frames one line of a recording may come after the one before (an hour at 60 fps, far more
  // than a run left untouched): a replay lasts no longer than its lines allow.
  static constexpr std::uint64_t kMaxFramesBetweenLines = 60 * 60 * 60;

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
  // A recording cut short (its run crashed or was killed before the end line; the file is left
  // as NAME.part) holds no end: `end` then has only the frame of its last line, and this is the
  // number of the last whole line. 0 for a whole recording.
  std::size_t cutAfterLine = 0;
};

// Reads a whole recording, or one cut short (a torn last line is what the cut left, and is
// dropped); throws RecordingError for anything broken or foreign.
Recording ReadRecording(const std::filesystem::path& file);
// The same from a stream; `file` names it in the errors.
Recording ReadRecording(std::istream& in, const std::string& file);

// A digest as the recording's line keeps it.
std::string DigestLine(const engine::StateDigest& digest);

// What a run's bodies add to a digest: every RigidBody's pose and speeds.
std::vector<engine::ComponentDigester> GameDigesters();

namespace replay {

// A build entry as the recording names it: inside the assets folder, relative to it, so the
// recording plays on another checkout.
std::string BuildName(const std::filesystem::path& file, const std::filesystem::path& assets);

// Every file the scenes of `build` are made of, once each, with the hash of its bytes ("missing"
// for one that cannot be read). Given the run's loader, the files are read through its parse
// cache, where the run's loads find them.
std::vector<Recording::BuildFile> BuildFiles(const std::vector<std::string>& build,
                                             const engine::SceneLoader* loader = nullptr);

}  // namespace replay

}  // namespace app
