// Recording against the limits it must keep: at most 1 % of a frame, at most 200 bytes of input
// a frame on average, both for the headless bot's run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/bot/bot.h"
#include "app/game_setup.h"
#include "app/replay.h"
#include "bench/support/ratio_reporter.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/input/recording.h"
#include "engine/io/scene_loader.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/preferences.h"

namespace {

// Each bot run, plain or recorded, is asked for this many levels, so the two kinds do the same
// work.
constexpr int kLevels = 6;
// A fraction, not a percentage. PrintRatios divides the measured share by it, so 1.0 in the ratio
// column means exactly at the limit and 0.5 means half of it is used.
constexpr double kFrameShareLimit = 0.01;
constexpr double kBytesPerFrameLimit = 200.0;

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

std::filesystem::path MakeFolder() {
  // mkdtemp writes the unique suffix over the six X's in place, so the path has to sit in a
  // mutable string, and that same string is then returned.
  std::string name = (std::filesystem::temp_directory_path() / "fc-replay-bench-XXXXXX").string();
  if (!::mkdtemp(name.data())) throw std::runtime_error("cannot make a scratch folder");
  return name;
}

// Everything a bot run measured here leaves behind, for the byte counts.
struct RunFigures {
  std::uint64_t frames = 0;
  std::uint64_t inputBytes = 0;
  std::uint64_t fileBytes = 0;
  std::uint64_t levelStarts = 0;
  std::vector<engine::InputState> inputs;  // every frame's input, for the recorder alone
};
// Filled by Frames and read by RecorderAlone and PrintRatios, which run later and have no other
// way to get at a run's figures.
RunFigures g_figures;
// Seconds a frame: the fastest whole run of each kind, and the recorder alone.
double g_plainFrame = 0.0;
double g_recordedFrame = 0.0;
double g_recorderAlone = 0.0;
double g_digest = 0.0;  // seconds a level start's digest takes

// Zero stands for "nothing measured yet", so the first run is taken whatever its time.
void KeepFastest(double& slot, double seconds) {
  if (slot == 0.0 || seconds < slot) slot = seconds;
}

// One headless bot run from the first scene, recorded when asked; returns the seconds the frames
// took (setting up and writing the end of the recording are not frames).
double BotRun(bool record, RunFigures* figures) {
  // A new folder for each run keeps one run's preferences and recording from reaching the next.
  const std::filesystem::path folder = MakeFolder();
  auto prefs = std::make_shared<engine::FilePreferences>(folder / "prefs.json");
  engine::Preferences::Use(prefs);
  engine::SetDataFolder(folder);
  std::ostringstream said;
  // Declared outside the engine's block because Finished is called after the engine is gone.
  std::unique_ptr<app::RecordHook> hook;
  if (record) hook = std::make_unique<app::RecordHook>(folder / "run.rec", said);
  if (hook) hook->DataFolder(folder);

  engine::EngineOptions options;
  // The same fixed step and seed go into both kinds of run, so their times differ by the recording
  // and not by a different game.
  options.fixedStep = true;
  options.seeded = true;
  options.seed = 11;
  const std::string assets = app::AssetsFolder();
  options.buildList =
      engine::ReadBuildList(std::filesystem::path(assets) / "scenes" / "build.json");
  // Comes before the engine is built, because the engine is constructed from these options.
  if (hook) hook->Configure(options, *prefs);
  auto loader = std::make_shared<engine::SceneLoader>(assets);
  double seconds = 0.0;
  int code = 0;
  {
    engine::Engine engine(options, loader);
    engine.Module<engine::PreferencesFlush>();
    engine::ScriptedInput input;
    engine.LoadFirstScene(0);
    if (hook) hook->Started(engine, *loader);
    // Only the plain run copies its inputs; the recorded run does no copying for the bench on top
    // of its own recording.
    if (figures && !record) {
      engine.Module<engine::FrameTap>().frameDone =
          [figures](const engine::InputState& in, std::uint64_t) { figures->inputs.push_back(in); };
    }
    app::BotOptions bot;
    bot.levels = kLevels;
    // The clock covers RunBot alone; loading the first scene and starting the hook are already
    // done.
    const auto t0 = std::chrono::steady_clock::now();
    code = app::RunBot(engine, input, bot, said);
    seconds = Seconds(std::chrono::steady_clock::now() - t0);
    // `input` is declared after `engine` and so is destroyed before it. Clearing the source keeps
    // the engine from holding a pointer to a dead object during its own teardown.
    engine.SetInputSource(nullptr);
    if (figures) figures->frames = engine.time().frameCount;
  }
  prefs->Flush();
  if (hook) {
    // Must come before the file is measured: the end of the recording is written here, and
    // file_size would otherwise miss it.
    hook->Finished(code);
    if (figures) {
      figures->fileBytes = std::filesystem::file_size(folder / "run.rec");
      figures->inputBytes = hook->inputBytes();
      figures->levelStarts = hook->levelStarts();
    }
  }
  // Undoes the process-wide settings made at the top before the folder they refer to is deleted.
  engine::Preferences::Use(nullptr);
  engine::SetDataFolder({});
  std::filesystem::remove_all(folder);
  // Checked last, so a run the bot failed has already reset the global settings and removed its
  // folder. What the bot said goes into the message.
  if (code != 0) throw std::runtime_error("the bot did not play every level:\n" + said.str());
  return seconds;
}

// A frame of the bot's run, without and with its recording: the two kinds alternate, so a busy
// moment of the machine falls on both, and the fastest run of each kind counts.
void Frames(benchmark::State& state) {
  for (auto _ : state) {
    RunFigures plain;
    RunFigures recorded;
    const double plainSeconds = BotRun(false, &plain);
    const double recordedSeconds = BotRun(true, &recorded);
    KeepFastest(g_plainFrame, plainSeconds / static_cast<double>(plain.frames));
    KeepFastest(g_recordedFrame, recordedSeconds / static_cast<double>(recorded.frames));
    // Manual time is given per frame, not per run, so the table shows the cost of one frame: a
    // recorded run of 12 s over 6000 frames is reported as 2000 us.
    state.SetIterationTime(recordedSeconds / static_cast<double>(recorded.frames));
    // The first plain run's inputs are kept and later ones dropped, while the figures below are
    // overwritten by each recorded run.
    if (g_figures.inputs.empty()) g_figures.inputs = std::move(plain.inputs);
    g_figures.frames = recorded.frames;
    g_figures.inputBytes = recorded.inputBytes;
    g_figures.fileBytes = recorded.fileBytes;
    g_figures.levelStarts = recorded.levelStarts;
  }
  state.counters["frames"] = static_cast<double>(g_figures.frames);
  state.counters["plain_us"] = g_plainFrame * 1e6;
  state.counters["recorded_us"] = g_recordedFrame * 1e6;
}

// A level start's digest: every object of the level, the clock and the random state, as one
// line of the recording.
void Digest(benchmark::State& state) {
  const std::filesystem::path folder = MakeFolder();
  engine::EngineOptions options;
  options.fixedStep = true;
  const std::string assets = app::AssetsFolder();
  options.buildList =
      engine::ReadBuildList(std::filesystem::path(assets) / "scenes" / "build.json");
  engine::Engine engine(options, std::make_shared<engine::SceneLoader>(assets));
  // Takes the second scene of the build list, or the only one: three scenes give index 1, a single
  // scene gives 0.
  engine.LoadFirstScene(std::min(1, engine.sceneCount() - 1));
  engine.Step();
  const auto digesters = app::GameDigesters();
  std::size_t bytes = 0;
  // Timed by hand as well as by the library, because PrintRatios needs the figure in g_digest.
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const std::string line = app::DigestLine(engine::TakeStateDigest(engine, digesters));
    bytes = line.size();
    benchmark::DoNotOptimize(line.data());
  }
  // The library may call this function several times while it settles on an iteration count; each
  // call overwrites the figure, so the last one stands.
  g_digest =
      Seconds(std::chrono::steady_clock::now() - t0) / static_cast<double>(state.iterations());
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["objects"] = static_cast<double>(engine.activeScene()->objectCount());
  std::filesystem::remove_all(folder);
}

// The recorder alone over the same frames' input, to a real file: its share of a frame without
// the noise of a whole run around it.
void RecorderAlone(benchmark::State& state) {
  // Needed when a filter leaves out the Frame benchmark. Later calls find the inputs already there
  // and do not play the game again.
  if (g_figures.inputs.empty()) BotRun(false, &g_figures);
  const std::filesystem::path folder = MakeFolder();
  engine::Engine engine;
  std::FILE* out = std::fopen((folder / "input.rec").c_str(), "wb");
  if (!out) {
    state.SkipWithError("cannot write the recording");
    return;
  }
  {
    // The inner block ends the recorder's life before fclose closes the file it was given.
    engine::InputRecorder recorder(engine, out);
    const auto& inputs = g_figures.inputs;
    std::size_t i = 0;
    std::uint64_t frame = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
      // The inputs repeat when they run out, but the frame number keeps rising from 1, so the
      // recorder sees one unbroken run.
      recorder.Record(inputs[i], ++frame);
      if (++i == inputs.size()) i = 0;
    }
    g_recorderAlone =
        Seconds(std::chrono::steady_clock::now() - t0) / static_cast<double>(state.iterations());
  }
  std::fclose(out);
  std::filesystem::remove_all(folder);
}

// Finalize calls PrintRatios after the benchmarks have run. The figures come from the globals
// above, not from the base class's table of times, because they combine several benchmarks.
class Reporter final : public bench::RatioReporter {
  void PrintRatios() override {
    if (g_plainFrame > 0.0) {
      // With 2000 us plain and 2010 us recorded this is 0.005, printed as +0.500 % and a ratio of
      // 0.5. Noise can make it negative, hence the forced sign in the format.
      const double whole = g_recordedFrame / g_plainFrame - 1.0;
      const double alone = g_recorderAlone / g_plainFrame;
      std::printf("  %-42s %9.4f   recorded runs are %+.3f %% a frame slower (fastest of 7 each)\n",
                  "whole-run share of a frame / limit", whole / kFrameShareLimit, whole * 100.0);
      std::printf("  %-42s %9.4f   the recorder takes %.4f %% of a %.1f us frame; limit 1 %%\n",
                  "recorder's share of a frame / limit", alone / kFrameShareLimit, alone * 100.0,
                  g_plainFrame * 1e6);
      if (g_figures.frames > 0) {
        // Spreads the digests over the run: 6 level starts of 100 us over 6000 frames are 0.1 us a
        // frame, which is 0.00005 of a 2000 us frame.
        const double digests = g_digest * static_cast<double>(g_figures.levelStarts) /
                               static_cast<double>(g_figures.frames) / g_plainFrame;
        std::printf(
            "  %-42s %9.4f   %llu level-start digests of %.0f us each, spread over the "
            "run's frames: %.4f %%\n",
            "recorder and digests' share / limit", (alone + digests) / kFrameShareLimit,
            static_cast<unsigned long long>(g_figures.levelStarts), g_digest * 1e6,
            (alone + digests) * 100.0);
      }
    }
    // Without a run there are no frames, and the figure is 0 instead of a division by zero. For
    // example, 300000 bytes over 6000 frames are 50 a frame, a ratio of 0.25.
    const double perFrame = g_figures.frames ? static_cast<double>(g_figures.inputBytes) /
                                                   static_cast<double>(g_figures.frames)
                                             : 0.0;
    const double filePerFrame = g_figures.frames ? static_cast<double>(g_figures.fileBytes) /
                                                       static_cast<double>(g_figures.frames)
                                                 : 0.0;
    std::printf("  %-42s %9.4f   %.2f input bytes a frame over %llu frames; limit 200\n",
                "input bytes a frame / limit", perFrame / kBytesPerFrameLimit, perFrame,
                static_cast<unsigned long long>(g_figures.frames));
    std::printf("  %-42s %9.4f   %.2f bytes a frame, header and level digests included\n",
                "whole file bytes a frame / limit", filePerFrame / kBytesPerFrameLimit,
                filePerFrame);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Keeps the engine's log lines out of the printed table.
  engine::Log::SetConsoleEnabled(false);
  app::RegisterAllTypes();
  // Registered first so that its inputs are there for RecorderAlone. The count of 7 is repeated in
  // the text PrintRatios prints; change both together.
  benchmark::RegisterBenchmark("Frame/plain_then_recorded", Frames)
      ->Iterations(7)
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Digest", Digest)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("RecorderAlone", RecorderAlone)->Unit(benchmark::kNanosecond);
  return bench::RunWithRatios<Reporter>(argc, argv);
}
