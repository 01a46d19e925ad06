/*
 * Measures what the game's sound costs in time and allocations: starting one sound, moving the
 * music's volume, and whole engine frames with the sound components on and off. The benchmarks
 * share one OpenAL device, and each installs the device it needs in engine::Audio and removes it
 * when it finishes. Their results reach the reporter by name, which subtracts the silent flight
 * from the sounding one and sets the figures against fixed limits. The device must first be opened
 * after main has chosen the OpenAL driver.
 */
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/game_setup.h"
#include "bench/support/counted_new.h"
#include "bench/support/ratio_reporter.h"
#include "engine/audio/audio.h"
#include "engine/audio/openal_device.h"
#include "engine/audio/sound_components.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/io/scene_loader.h"
#include "engine/platform/preferences.h"
#include "gameplay/enemy.h"
#include "gameplay/prediction.h"
#include "services/sound/game_sounds.h"

namespace {

constexpr double kFrame = 1.0 / 60.0;
// 0.005 of 16.67 ms leaves about 83 us a frame for audio.
constexpr double kAudioShareLimit = 0.005;  // of a 60 fps frame

// CPU time of the calling thread alone: waiting, and work on other threads such as OpenAL Soft's
// mixer, is not counted.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Opened on the first call and then shared. It returns a reference so that main can release the
// device itself.
std::shared_ptr<engine::IAudioDevice>& OpenAl() {
  static std::shared_ptr<engine::IAudioDevice> device = engine::OpenAudioDevice();
  return device;
}

std::shared_ptr<const engine::SoundClip> Clip(const char* name) {
  return engine::LoadSoundClip(app::AssetsFolder() + "/sounds/" + name);
}

// One catch sound after another: the pool's oldest quiet voice is taken each time.
void Play(benchmark::State& state, bool openAl) {
  engine::Audio::Use(openAl ? OpenAl() : std::make_shared<engine::NullAudioDevice>());
  const auto clip = Clip("catch.wav");
  // One play ahead of the loop keeps whatever the first use of a clip sets up out of the time and
  // the allocation count.
  engine::Audio::Play(clip.get());
  bool queued = true;
  const std::uint64_t before = bench::Allocations();
  for (auto _ : state) {
    const auto voice = engine::Audio::Play(clip.get());
    // In OpenAL's queue when Play returns: the source is playing.
    queued = queued && voice != 0 && engine::Audio::Device().IsPlaying(voice);
  }
  state.counters["allocs/play"] =
      static_cast<double>(bench::Allocations() - before) / static_cast<double>(state.iterations());
  state.counters["queued_on_return"] = queued ? 1 : 0;
  engine::Audio::Use(nullptr);
}

// The music's volume following time's pace, as in every frame of the ramp back from the freeze.
void MusicVolume(benchmark::State& state, bool openAl) {
  engine::Audio::Use(openAl ? OpenAl() : std::make_shared<engine::NullAudioDevice>());
  engine::Audio::PlayMusic(Clip("music.wav"), 0.3f);
  float v = 0.1f;
  const std::uint64_t before = bench::Allocations();
  for (auto _ : state) {
    // Climbs from 0.1 in steps of 0.004, about fifty of them, until it passes 0.3 and drops back.
    // Each call therefore asks for a different volume from the one before, and none is a repeat
    // that could be skipped.
    v = v > 0.3f ? 0.1f : v + 0.004f;
    engine::Audio::SetMusicVolume(v);
  }
  state.counters["allocs/frame"] =
      static_cast<double>(bench::Allocations() - before) / static_cast<double>(state.iterations());
  engine::Audio::StopMusic();
  engine::Audio::Use(nullptr);
}

// Level 1's frames from the throw to the freeze, with the sound components on (OpenAL, the music
// playing) or disabled. The frames that build the ball's line and the three after it are kept
// out of the steady allocation count, as in the gameplay bench.
void Flight(benchmark::State& state, bool sound) {
  engine::Log::SetConsoleEnabled(false);
  engine::Preferences::Use(std::make_shared<engine::MemoryPreferences>());
  // The silent variant uses the same device and differs only in its disabled components, so the
  // difference between the two runs is what those components cost.
  engine::Audio::Use(OpenAl());
  engine::EngineOptions options;
  options.fixedStep = true;
  options.seeded = true;
  // The fixed step and seed make both variants play the same game, so like frames are compared.
  options.seed = 11;
  options.buildList =
      engine::ReadBuildList(std::filesystem::path(app::AssetsFolder()) / "scenes" / "build.json");
  engine::Engine engine(options, std::make_shared<engine::SceneLoader>(app::AssetsFolder()));
  engine::ScriptedInput input;
  engine.SetInputSource(&input);
  // Loads the level afresh, taps once and steps until an enemy's tween is active. After 600 frames
  // without one it throws, which main turns into a benchmark error instead of an endless wait.
  const auto toFlight = [&] {
    engine.LoadFirstScene(1);
    // Repeated after every load, since the new scene brings its own components. The music is
    // stopped separately, as the load may have started it before its component was disabled.
    if (!sound) {
      for (auto* c : engine::FindObjectsOfType<engine::MusicLoop>()) c->SetEnabled(false);
      for (auto* c : engine::FindObjectsOfType<Template::Scripts::Sound::GameSounds>()) {
        c->SetEnabled(false);
      }
      for (auto* c : engine::FindObjectsOfType<engine::ContactSounds>()) c->SetEnabled(false);
      engine::Audio::StopMusic();
    }
    engine.Run(30);
    input.Tap({270.0f, 480.0f});
    for (int i = 0; i < 600; ++i) {
      engine.Step();
      for (auto* enemy : engine::FindObjectsOfType<Project::Scripts::Enemy>()) {
        if (enemy->_tween.IsActive()) return;
      }
    }
    throw std::runtime_error("level 1 never threw");
  };
  bool flying = false;
  std::size_t spheres = 0;
  int settle = 0;
  std::uint64_t steadyFrames = 0;
  std::uint64_t steadyAllocs = 0;
  for (auto _ : state) {
    // The last frame ended in the freeze, or this is the first. Reloading happens with the timer
    // paused and outside the manually timed span, so it adds nothing to the frame time.
    if (!flying) {
      state.PauseTiming();
      toFlight();
      flying = true;
      settle = 4;
      spheres = 0;
      state.ResumeTiming();
    }
    // The clock encloses only the step, and both readings are finished before the object search
    // below, which would otherwise add its own cost.
    const std::uint64_t before = bench::Allocations();
    const double t0 = ThreadSeconds();
    engine.Step();
    state.SetIterationTime(ThreadSeconds() - t0);
    const std::uint64_t n = bench::Allocations() - before;
    // A time scale of zero is the freeze: this frame's time still counts, but the next iteration
    // starts a new flight.
    flying = engine::Time::timeScale() > 0.0f;
    const std::size_t now = engine::FindObjectsOfType<Project::Scripts::PredictionObject>().size();
    // Traced: a changed count sets settle to 4, this frame is skipped and leaves 3, the next three
    // leave 2, 1 and 0, and the fourth after it is counted.
    if (now != spheres) settle = 4;
    if (flying && settle == 0) {
      ++steadyFrames;
      steadyAllocs += n;
    }
    if (settle > 0) --settle;
    spheres = now;
  }
  state.counters["steady_allocs/frame"] =
      steadyFrames ? static_cast<double>(steadyAllocs) / static_cast<double>(steadyFrames) : 0.0;
  // Tells an average of zero allocations apart from a run that had no steady frames at all.
  state.counters["steady_frames"] = static_cast<double>(steadyFrames);
  // `input` is declared after the engine and so destroyed before it; the engine has to drop the
  // pointer first.
  engine.SetInputSource(nullptr);
  engine::Audio::StopMusic();
  engine::Audio::Use(nullptr);
}

class Reporter final : public bench::RatioReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    bench::RatioReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // Aggregates such as means and failed runs are left out, so a flight that threw has no entry
      // and its rows are not printed. With repetitions, the last run replaces the earlier ones.
      if (r.run_type != Run::RT_Iteration || r.error_occurred || r.iterations == 0) continue;
      Measured& m = measured_[r.benchmark_name()];
      // The library reports in the run's own unit, so dividing by the multiplier gives seconds:
      // 250 us / 1e6 = 0.00025.
      m.seconds = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
      for (const auto& [name, counter] : r.counters) m.counters[name] = counter.value;
    }
  }

 protected:
  void PrintRatios() override {
    const auto on = Find("Flight/sound_on");
    const auto off = Find("Flight/sound_off");
    if (on != measured_.end() && off != measured_.end()) {
      Ratio("flight frame, sound on / off", on->first, off->first, "");
    }
    std::printf("\nAgainst the limits (measured / limit; at most 1 meets it):\n");
    if (on != measured_.end() && off != measured_.end()) {
      // With 70 us on and 50 us off, audio takes 20 us, which is 0.0012 of a frame and 0.24 of the
      // limit. Noise can make the difference negative, hence the printed sign.
      const double audio = on->second.seconds - off->second.seconds;
      std::printf("  %-52s %9.4f   %+.2f us a frame, limit 0.5 %% of 16.67 ms\n",
                  "audio's share of a flight frame", audio / kFrame / kAudioShareLimit,
                  audio * 1e6);
      std::printf("  %-52s %9.2f   limit 0 (sound off: %.2f)\n",
                  "allocations a steady flight frame, sound on",
                  on->second.counters.at("steady_allocs/frame"),
                  off->second.counters.at("steady_allocs/frame"));
    }
    // A frame's audio work at most: one sound started and the music's volume moved, on OpenAL.
    const auto play = Find("Play/openal");
    const auto volume = Find("MusicVolume/openal");
    if (play != measured_.end() && volume != measured_.end()) {
      // Both parts are wall time from the library's own clock, unlike the flight figures, which
      // are thread CPU time.
      const double work = play->second.seconds + volume->second.seconds;
      std::printf("  %-52s %9.4f   %.2f us, limit 0.5 %% of 16.67 ms\n",
                  "a frame that plays a sound and ducks the music",
                  work / kFrame / kAudioShareLimit, work * 1e6);
    }
    for (const char* device : {"openal", "null"}) {
      const auto play = Find(std::string("Play/") + device);
      if (play == measured_.end()) continue;
      // The limit here is a whole frame, not audio's share of one, because this row is about
      // delay: the sound should be queued within the frame of its event.
      std::printf("  %-52s %9.4f   %.2f us, limit one frame\n",
                  (std::string("event to the first sample in the queue, ") + device).c_str(),
                  play->second.seconds / kFrame, play->second.seconds * 1e6);
      std::printf("  %-52s %9.2f   limit 0; queued when Play returns: %s\n",
                  (std::string("allocations a play, ") + device).c_str(),
                  play->second.counters.at("allocs/play"),
                  play->second.counters.at("queued_on_return") > 0 ? "yes" : "no");
    }
  }

 private:
  struct Measured {
    double seconds = 0.0;
    std::map<std::string, double> counters;
  };
  // A run by the name it was registered with (the library adds its options to it).
  std::map<std::string, Measured>::const_iterator Find(const std::string& name) const {
    // Names gain suffixes such as "/manual_time", so this takes the first key not below `name` and
    // accepts it only if it begins with `name`.
    auto it = measured_.lower_bound(name);
    return it != measured_.end() && it->first.rfind(name, 0) == 0 ? it : measured_.end();
  }
  std::map<std::string, Measured> measured_;
};

}  // namespace

int main(int argc, char** argv) {
  // OpenAL Soft's own null output: the real library and mixer, no sound card needed.
  ::setenv("ALSOFT_DRIVERS", "null", 0);
  app::RegisterAllTypes();
  engine::RegisterAudioTypes();
  // The first use of the device, which opens it, so the driver variable has to be set before this.
  // Without OpenAL the run goes on after the warning.
  if (std::string(OpenAl()->name()) != "openal") {
    std::fprintf(stderr, "no OpenAL device: the OpenAL figures are the null device's\n");
  }
  benchmark::RegisterBenchmark("Play/openal", Play, true);
  benchmark::RegisterBenchmark("Play/null", Play, false);
  benchmark::RegisterBenchmark("MusicVolume/openal", MusicVolume, true);
  benchmark::RegisterBenchmark("MusicVolume/null", MusicVolume, false);
  for (const bool sound : {true, false}) {
    // `sound` is captured by value, because the benchmark runs after this loop has ended.
    benchmark::RegisterBenchmark(sound ? "Flight/sound_on" : "Flight/sound_off",
                                 [sound](benchmark::State& state) {
                                   try {
                                     Flight(state, sound);
                                   } catch (const std::exception& e) {
                                     state.SkipWithError(e.what());
                                   }
                                 })
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(2.0);
  }
  const int code = bench::RunWithRatios<Reporter>(argc, argv);
  // Lets go of the shared device before main returns, not during the destruction of statics at
  // exit.
  OpenAl().reset();
  return code;
}
