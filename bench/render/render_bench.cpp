// Level-like scene at 540x960: ~70 meshes with shadows, the rounding shader on the ground, and a
// UI of texts and buttons. Reports frames per second of whole frames (engine step, drawing,
// swap, finished by the GL) and the thread CPU time spent inside the render phase.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <memory>

#include "engine/io/scene_loader.h"
#include "engine/physics/colliders.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/gl_window.h"
#include "engine/render/render_types.h"
#include "engine/ui/ui_types.h"

namespace {

struct World {
  std::unique_ptr<engine::GlWindow> window;
  std::unique_ptr<engine::GlRenderer> renderer;
  std::unique_ptr<engine::Engine> engine;

  World() {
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
    engine =
        std::make_unique<engine::Engine>(eo, std::make_shared<engine::SceneLoader>(FC_ASSETS_DIR));
    engine->SetScreenSize(window->pixelWidth(), window->pixelHeight());
    engine->Module<engine::RenderModule>().SetBackend(renderer.get());
    engine->LoadFirstScene(0);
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

}  // namespace

BENCHMARK_MAIN();
