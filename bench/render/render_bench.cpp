// Level-like scene at 540x960: ~70 meshes with shadows, the rounding shader on the ground, and a
// UI of texts and buttons. Reports frames per second of whole frames (engine step, drawing,
// swap, finished by the GL) and the thread CPU time spent inside the render phase. Then every
// real level of the game the same way, with its draw calls a frame, beside a bare clear and swap
// of the same window as the floor; medians of interleaved runs, as ratios to that floor.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/game_setup.h"
#include "bench/support/ratio_reporter.h"
#include "engine/core/log.h"
#include "engine/platform/data_folder.h"

#include "engine/io/scene_loader.h"
#include "engine/physics/colliders.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/gl_window.h"
#include "engine/render/render_types.h"
#include "engine/ui/ui_types.h"

namespace {

constexpr int kRepetitions = 3;

// CPU time of every thread of the process, Mesa's rasterising threads included: on a machine
// shared with other work, what a frame costs rather than how long it waited.
double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct World {
  std::unique_ptr<engine::GlWindow> window;
  std::unique_ptr<engine::GlRenderer> renderer;
  std::unique_ptr<engine::Engine> engine;

  // `buildIndex` of the game's build list, or the bench's own scene when negative.
  explicit World(int buildIndex = -1) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    engine::RegisterPhysicsTypes();
    engine::RegisterRenderTypes();
    engine::RegisterUiTypes();
    engine::WindowOptions options;
    options.offscreen = true;
    window = std::make_unique<engine::GlWindow>(options);
    renderer = std::make_unique<engine::GlRenderer>(FC_ASSETS_DIR, window->gles());
    renderer->SetViewport(window->pixelWidth(), window->pixelHeight());
    engine::EngineOptions eo;
    eo.fixedStep = true;
    eo.seeded = true;
    eo.buildList = {FC_BENCH_SCENE};
    std::string assets = FC_ASSETS_DIR;
    if (buildIndex >= 0) {
      assets = app::AssetsFolder();
      eo.buildList = engine::ReadBuildList(std::filesystem::path(assets) / "scenes" / "build.json");
    }
    engine = std::make_unique<engine::Engine>(eo, std::make_shared<engine::SceneLoader>(assets));
    engine->SetScreenSize(window->pixelWidth(), window->pixelHeight());
    engine->Module<engine::RenderModule>().SetBackend(renderer.get());
    engine->LoadFirstScene(buildIndex >= 0 ? buildIndex : 0);
    for (int i = 0; i < 5; ++i) Frame();
  }
  ~World() {
    engine->Module<engine::RenderModule>().SetBackend(nullptr);
    engine.reset();
    renderer.reset();
    window.reset();
  }
  void Frame() {
    engine->Step();
    window->Swap();
    glFinish();
  }
};

void BM_LevelFrame(benchmark::State& state) {
  World world;
  auto& render = world.engine->Module<engine::RenderModule>();
  render.ResetStats();
  for (auto _ : state) world.Frame();
  const auto& s = render.stats();
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["render_cpu_ms"] = s.cpuSeconds * 1000.0 / static_cast<double>(s.frames);
  state.counters["render_wall_ms"] = s.wallSeconds * 1000.0 / static_cast<double>(s.frames);
}
BENCHMARK(BM_LevelFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The gathering and UI layout alone, with the null renderer: the engine-side cost of a frame's
// drawing that every platform pays.
void BM_GatherOnly(benchmark::State& state) {
  World world;
  auto& render = world.engine->Module<engine::RenderModule>();
  render.SetBackend(nullptr);
  engine::FrameData frame;
  engine::UiDrawList ui;
  for (auto _ : state) {
    render.Gather(frame);
    engine::CollectUiDrawList(*world.engine->activeScene(), ui);
    benchmark::DoNotOptimize(frame.items.data());
  }
  state.counters["meshes"] = static_cast<double>(frame.items.size());
  state.counters["ui_items"] = static_cast<double>(ui.items.size());
}
BENCHMARK(BM_GatherOnly)->Unit(benchmark::kMicrosecond);

// A real level's frames from its start, as the player first sees it.
void Level(benchmark::State& state, int buildIndex) {
  World world(buildIndex);
  auto& render = world.engine->Module<engine::RenderModule>();
  render.ResetStats();
  double draws = 0, states = 0, bytes = 0, casters = 0;
  const double cpu0 = ProcessCpuSeconds();
  for (auto _ : state) {
    world.Frame();
    const auto& f = world.renderer->lastFrame();
    draws += static_cast<double>(f.drawCalls);
    states += static_cast<double>(f.stateChanges);
    bytes += static_cast<double>(f.uploadedBytes);
    casters += static_cast<double>(f.shadowCasters);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["process_cpu_ms"] = (ProcessCpuSeconds() - cpu0) * 1000.0 / n;
  const auto& s = render.stats();
  state.counters["draw_calls"] = draws / n;
  state.counters["state_changes"] = states / n;
  state.counters["uploaded_bytes"] = bytes / n;
  state.counters["shadow_casters"] = casters / n;
  state.counters["render_cpu_ms"] = s.cpuSeconds * 1000.0 / static_cast<double>(s.frames);
}

// The floor: the same window cleared and swapped, nothing drawn.
void ClearAndSwap(benchmark::State& state) {
  World world;
  for (auto _ : state) {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    world.window->Swap();
    glFinish();
  }
}

std::vector<std::pair<int, std::string>> Levels() {
  const auto list =
      engine::ReadBuildList(std::filesystem::path(app::AssetsFolder()) / "scenes" / "build.json");
  std::vector<std::pair<int, std::string>> levels;
  // Index 0 is the start scene; the levels follow.
  for (std::size_t i = 1; i < list.size(); ++i) {
    levels.emplace_back(static_cast<int>(i), std::filesystem::path(list[i]).stem().string());
  }
  return levels;
}

class Reporter final : public bench::RatioReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    bench::RatioReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred || r.iterations == 0) continue;
      auto& m = measured_[r.run_name.function_name];
      m.seconds.push_back(r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit));
      for (const char* c : {"draw_calls", "render_cpu_ms", "process_cpu_ms"}) {
        if (auto it = r.counters.find(c); it != r.counters.end()) m.counters[c] = it->second.value;
      }
    }
  }

 protected:
  void PrintRatios() override {
    const auto floor = measured_.find("ClearAndSwap");
    if (floor == measured_.end()) return;
    const double base = Median(floor->second.seconds);
    std::printf(
        "  (medians of %d interleaved runs; a frame of each level against the floor, a\n"
        "   bare clear and swap of the same 540x960 window at %.3f ms)\n",
        kRepetitions, base * 1e3);
    for (const auto& [name, m] : measured_) {
      if (name.rfind("Level/", 0) != 0 || base <= 0) continue;
      const double t = Median(m.seconds);
      std::printf(
          "  %-28s %8.2f x floor  (%.2f ms, %.0f fps; %.0f draw calls, renderer CPU "
          "%.2f ms, all threads' CPU %.2f ms; goal <= 60 draw calls)\n",
          name.c_str(), t / base, t * 1e3, t > 0 ? 1.0 / t : 0.0, m.counters.at("draw_calls"),
          m.counters.at("render_cpu_ms"), m.counters.at("process_cpu_ms"));
    }
  }

 private:
  struct Measured {
    std::vector<double> seconds;
    std::map<std::string, double> counters;
  };
  static double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  }
  std::map<std::string, Measured> measured_;
};

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  engine::Log::SetConsoleEnabled(false);
  app::RegisterAllTypes();
  // Nothing the levels write lands in the user's folder.
  std::string scratch =
      (std::filesystem::temp_directory_path() / "fc-render-bench-XXXXXX").string();
  if (::mkdtemp(scratch.data())) engine::SetDataFolder(scratch);
  benchmark::RegisterBenchmark("ClearAndSwap", ClearAndSwap)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->MinTime(1.0)
      ->Repetitions(kRepetitions);
  for (const auto& [index, name] : Levels()) {
    benchmark::RegisterBenchmark(("Level/" + name).c_str(), Level, index)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(1.0)
        ->Repetitions(kRepetitions);
  }
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  const int code = bench::RunWithRatios<Reporter>(argc, args.data());
  engine::SetDataFolder({});
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
  return code;
}
