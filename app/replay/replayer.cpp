/*
 * Plays a recording again through Play and checks that the run comes out the same. ReplayRecording
 * sets the options the recording dictates and adds a ReplayHook, which feeds in the recorded input
 * and compares a state digest at each scene start. The first difference is kept in failure_, where
 * it bars later checks from replacing it, and one found at a scene start also ends the run.
 * Finished makes the last comparisons and turns the result into the exit code. DataFolder must run
 * before Finished, which reads events_, and Loader before Configure if the run's loader is to read
 * the files.
 */
#include "app/replay/replayer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/replay/comparison.h"
#include "app/replay/recording_format.h"
#include "app/replay/run_outcome.h"
#include "engine/core/state_digest.h"
#include "engine/input/recording.h"
#include "engine/platform/jsonl_log.h"
#include "engine/platform/preferences.h"
#include "engine/platform/stop_signal.h"

namespace app {

namespace {

using replay::BuildFiles;
using replay::FilePrefs;
using replay::FirstLineDifference;
using replay::PrefsDifference;
using replay::RunEvents;

class ReplayHook final : public PlayHooks {
 public:
  ReplayHook(Recording recording, std::filesystem::path file, std::ostream& out)
      : rec_(std::move(recording)), file_(std::move(file)), out_(out) {}

  void DataFolder(const std::filesystem::path& folder) override {
    folder_ = folder;
    // Stands before the early return because Finished reads the events even when the recording has
    // no preferences.
    events_.emplace("events.jsonl");
    if (rec_.prefs.empty()) return;
    std::ofstream prefs(folder / "prefs.json", std::ios::binary | std::ios::trunc);
    prefs << engine::FormatPreferences(rec_.prefs);
    // Flushing here brings out a failed write while it can still be reported; the destructor would
    // swallow it.
    if (!prefs.flush()) {
      throw std::runtime_error("cannot write " + (folder / "prefs.json").string());
    }
  }

  void Loader(const engine::SceneLoader& loader) override { loader_ = &loader; }
  bool ReadsTheBuild() const override { return true; }

  void Configure(engine::EngineOptions& options, const engine::IPreferenceStore&) override {
    options.fixedStep = true;
    options.fixedFrameSeconds = rec_.step;
    options.seeded = true;
    options.seed = rec_.seed;
    const std::filesystem::path assets = AssetsFolder();
    // The recorded names are relative to the assets folder, so the list is built anew under this
    // machine's folder.
    options.buildList.clear();
    for (const auto& name : rec_.build) {
      options.buildList.push_back((assets / name).string());
    }
    // A changed file is only a warning here: the digest at its level's start says whether the
    // change matters to the run.
    const auto now = BuildFiles(options.buildList, loader_);
    // A recorded file that the build no longer has warns just like one with another hash. One that
    // was missing then and is missing now counts as unchanged.
    for (const auto& recorded : rec_.files) {
      const auto it = std::find_if(now.begin(), now.end(),
                                   [&](const auto& f) { return f.name == recorded.name; });
      if (it == now.end() || it->hash != recorded.hash) {
        out_ << "warning: " << recorded.name << " has changed since the recording\n";
      }
    }
  }

  void Started(engine::Engine& engine, engine::SceneLoader&) override {
    // The window had its size before the first frame of the recorded run.
    if (!rec_.frames.empty()) engine.SetScreenSize(rec_.frames[0].width, rec_.frames[0].height);
  }

  engine::IInputSource* Input(engine::Engine& engine, engine::IInputSource& source) override {
    replayer_ = std::make_unique<engine::InputReplayer>(engine, rec_.frames, &source);
    // The callback holds this hook and the engine by reference, so both must live as long as it
    // can be called.
    engine.Module<engine::FrameTap>().sceneStarted = [this, &engine](std::uint64_t frame) {
      SceneStarted(engine, frame);
    };
    return replayer_.get();
  }

  int Finished(int code) override {
    const std::uint64_t played = replayer_ ? replayer_->lastFrame() : 0;
    // failure_ is tested first: SceneStarted ends the run early when it finds a difference, and
    // that reason must not be hidden behind the message about a stop.
    if (!failure_ && played < rec_.end.frame && engine::StopSignal() != 0) {
      // Stopped by the person, not parted from the recording: say how far it agreed.
      out_ << "the replay was stopped at frame " << played << " of " << rec_.end.frame
           << "; it played as recorded until then\n";
      return code;
    }
    if (!failure_ && played < rec_.end.frame) {
      failure_ = "the replay stopped at frame " + std::to_string(played) + " of " +
                 std::to_string(rec_.end.frame);
    }
    // SceneStarted runs only when a scene starts, so a recorded start that never came, with no
    // later one to reveal it, shows up only here as an unused digest.
    if (!failure_ && nextDigest_ < rec_.digests.size()) {
      const auto& missed = rec_.digests[nextDigest_].state;
      failure_ = "frame " + std::to_string(missed.frame) + ", scene " + missed.scene +
                 ": the recording started this scene here; the replay did not";
    }
    // The checks below need the preferences and events of the end line, which a cut recording
    // lacks.
    if (rec_.cutAfterLine != 0) return CutShort(code);
    if (!failure_) failure_ = PrefsDifference(rec_.end.prefs, FilePrefs(folder_));
    const auto events = RunEvents(*events_);
    // Level outcomes go before the full event lines, so that a level that ended differently is
    // reported as such.
    if (!failure_) {
      failure_ = FirstLineDifference(LevelOutcomes(rec_.end.events), LevelOutcomes(events),
                                     "level outcome");
    }
    if (!failure_) failure_ = FirstLineDifference(rec_.end.events, events, "events.jsonl line");
    if (failure_) {
      std::cerr << "freezecatch: the replay parted from the recording: " << *failure_ << "\n";
      return 1;
    }
    out_ << "replayed " << rec_.end.frame << " frames and " << rec_.digests.size()
         << " level starts as recorded: the same prefs.json, " << events.size() << " events and "
         << LevelOutcomes(events).size() << " level outcomes\n";
    return code;
  }

 private:
  // A recording without its end says nothing of how the run ended; what it holds is checked.
  int CutShort(int code) {
    if (failure_) {
      std::cerr << "freezecatch: the replay parted from the recording: " << *failure_ << "\n";
      return 1;
    }
    out_ << "the recording ends early: " << file_.string() << " was cut short after its line "
         << rec_.cutAfterLine << ", before its end line. Replayed its " << rec_.end.frame
         << " frames and " << rec_.digests.size()
         << " level starts as recorded; what the run did after frame " << rec_.end.frame
         << " is not in it\n";
    return code;
  }

  // Compares this start with the next recorded one. With recorded starts at frames 1 and 300 and
  // the first one matched, a start at 400 means that the one at 300 was missed, a start at 200 is
  // one the recording lacks, and only a start at 300 has its states compared.
  void SceneStarted(engine::Engine& engine, std::uint64_t frame) {
    if (failure_) return;
    const engine::StateDigest now = TakeStateDigest(engine, GameDigesters());
    const std::string where = "frame " + std::to_string(frame) + ", scene " + now.scene + ": ";
    if (nextDigest_ < rec_.digests.size() && rec_.digests[nextDigest_].state.frame < frame) {
      const auto& missed = rec_.digests[nextDigest_].state;
      failure_ = "frame " + std::to_string(missed.frame) + ", scene " + missed.scene +
                 ": the recording started this scene here; the replay did not";
    } else if (nextDigest_ >= rec_.digests.size() ||
               rec_.digests[nextDigest_].state.frame != frame) {
      failure_ = where + "the replay started this scene; the recording did not";
    } else if (auto diff = FirstDifference(rec_.digests[nextDigest_++].state, now)) {
      failure_ = where + *diff;
    }
    // Once the runs have parted, later frames would prove nothing.
    if (failure_) engine.RequestQuit();
  }

  Recording rec_;
  std::filesystem::path file_;
  std::ostream& out_;
  std::filesystem::path folder_;
  const engine::SceneLoader* loader_ = nullptr;
  std::optional<engine::DataFileLines> events_;
  std::unique_ptr<engine::InputReplayer> replayer_;
  // Index of the first recorded digest not yet matched with a scene start of the replay.
  std::size_t nextDigest_ = 0;
  std::optional<std::string> failure_;
};

}  // namespace

int ReplayRecording(PlayOptions options, const std::filesystem::path& file, std::ostream& out) {
  Recording rec = ReadRecording(file);
  // Covers a recording cut right after its header as well, where no line gave a frame.
  if (rec.end.frame == 0) throw RecordingError(file.string(), 1, "the recording holds no frames");
  options.frames = rec.end.frame;
  options.seed = rec.seed;
  // Input must come from the recording alone, and the caller's scene and data folder give way to
  // the recorded build and a scratch folder. `options` is a copy, so the caller's own stay as they
  // were.
  options.bot = false;
  options.scene.reset();
  options.dataDir.reset();
  options.scratchData = true;
  // Moves `rec` away, so the options taken from it have to be set before this. The hook is a local
  // that `options` only points to, and it outlives the call to Play.
  ReplayHook hook(std::move(rec), file, out);
  options.hooks.push_back(&hook);
  return Play(options, out);
}

}  // namespace app
