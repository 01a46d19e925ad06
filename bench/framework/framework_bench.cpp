#include <benchmark/benchmark.h>

#include "bench/support/counted_new.h"
#include "bench/support/ratio_reporter.h"

#include <sigc++/sigc++.h>
#include <atomic>
#include <boost/signals2.hpp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/type_registry.h"
#include "engine/io/scene_loader.h"
#include "framework/di/mono_di.h"
#include "framework/register.h"
#include "framework/runtime/wait_system.h"
#include "framework/signal/signal_bus.h"

namespace {

using Template::Scripts::Signal::SignalBus;

struct Record {
  int value;
  float weight;
  bool flag;
};

// The same member-function handler for every peer; kept out of line so no peer inlines it away.
class Receiver final : public engine::Object {
 public:
  [[gnu::noinline]] void On(Record r) { sum += r.value + (r.flag ? 1 : 0); }
  long long sum = 0;
};

// Every peer pays the same per iteration: the record may change before each call and memory is
// clobbered after it, so no side can keep values in registers across iterations that another
// cannot. Counts what one call allocates.
template <class FireOnce>
void Measure(benchmark::State& state, Record& record, FireOnce fire) {
  const auto before = bench::Allocations();
  for (auto _ : state) {
    benchmark::DoNotOptimize(record);
    fire();
    benchmark::ClobberMemory();
  }
  state.counters["allocs/Fire"] =
      static_cast<double>(bench::Allocations() - before) / static_cast<double>(state.iterations());
}

// Our bus with handlers subscribed as method pointers (the compile-time form `Sub<&Method>` makes
// the same subscription).
void Fire_Ours(benchmark::State& state) {
  std::vector<Receiver> receivers(static_cast<std::size_t>(state.range(0)));
  SignalBus bus;
  for (auto& r : receivers) bus.Sub(&r, &Receiver::On);
  Record record{1, 0.5f, true};
  bus.Fire(record);  // the type's list exists from here on
  Measure(state, record, [&] { bus.Fire(record); });
}

// Boost.Signals2 as it comes (a mutex per signal) and with its dummy mutex, which takes no lock,
// as our bus does not.
template <class Signal>
void FireBoost(benchmark::State& state) {
  std::vector<Receiver> receivers(static_cast<std::size_t>(state.range(0)));
  Signal signal;
  for (auto& r : receivers) signal.connect([p = &r](Record rec) { p->On(rec); });
  Record record{1, 0.5f, true};
  Measure(state, record, [&] { signal(record); });
}

void Fire_BoostSignals2(benchmark::State& state) {
  FireBoost<boost::signals2::signal<void(Record)>>(state);
}
void Fire_BoostSignals2DummyMutex(benchmark::State& state) {
  namespace bs2 = boost::signals2;
  FireBoost<bs2::signal_type<void(Record), bs2::keywords::mutex_type<bs2::dummy_mutex>>::type>(
      state);
}

void Fire_LibSigCpp3(benchmark::State& state) {
  std::vector<Receiver> receivers(static_cast<std::size_t>(state.range(0)));
  sigc::signal<void(Record)> signal;
  for (auto& r : receivers) signal.connect(sigc::mem_fun(r, &Receiver::On));
  Record record{1, 0.5f, true};
  Measure(state, record, [&] { signal.emit(record); });
}

// The limit: function pointer plus instance, called with a copy of the record.
void Fire_PlainLoop(benchmark::State& state) {
  struct Delegate {
    void (*fn)(void*, Record);
    void* object;
  };
  std::vector<Receiver> receivers(static_cast<std::size_t>(state.range(0)));
  std::vector<Delegate> delegates;
  for (auto& r : receivers) {
    delegates.push_back({[](void* o, Record rec) { static_cast<Receiver*>(o)->On(rec); }, &r});
  }
  Record record{1, 0.5f, true};
  Measure(state, record, [&] {
    for (const Delegate& d : delegates) {
      Record copy = record;
      d.fn(d.object, copy);
    }
  });
}

// ---------------------------------------------------------------- scene of 10,000 injectables

class BenchService final : public engine::Behaviour {};
class BenchPart final : public engine::Behaviour {};

class BenchInjected final : public Template::Scripts::DI::InjectedMono {
 public:
  Template::Scripts::DI::In<Template::Scripts::Runtime::WaitSystem> _wait{this};
  Template::Scripts::DI::In<BenchService> _service{this};
  Template::Scripts::DI::Get<BenchPart> _part{this};
  void OnSyncStart() override { started = _wait && _service && _part && _signalBus; }
  void OnSyncAfterStart() override { ready = started; }
  bool started = false;
  bool ready = false;
};

// What a game would write without the container: the same fields, the same bus, the same two
// start rounds called through the base every such component shares.
class WiredMono : public engine::Behaviour {
 public:
  virtual void OnSyncStart() {}
  virtual void OnSyncAfterStart() {}
};

class BenchWired final : public WiredMono {
 public:
  engine::Ref<Template::Scripts::Runtime::WaitSystem> _wait;
  engine::Ref<BenchService> _service;
  engine::Ref<BenchPart> _part;
  engine::Ref<SignalBus> _signalBus;
  void OnSyncStart() override { started = _wait && _service && _part && _signalBus; }
  void OnSyncAfterStart() override { ready = started; }
  bool started = false;
  bool ready = false;
};

constexpr int kComponents = 10000;

std::string WriteScene(const char* type) {
  static std::map<std::string, std::string> written;
  if (auto it = written.find(type); it != written.end()) return it->second;
  std::string text = R"({"objects": [{"name": "System", "components": [)";
  text += std::string(R"({"type": "WaitSystem"}, {"type": "BenchService"})");
  if (std::string(type) == "BenchInjected") text += R"(, {"type": "MonoDI"})";
  text += "]}";
  for (int i = 0; i < kComponents; ++i) {
    text += R"(, {"name": "O)" + std::to_string(i) +
            R"(", "components": [{"type": "BenchPart"}, {"type": ")" + type + R"("}]})";
  }
  text += "]}";
  const auto path =
      (std::filesystem::temp_directory_path() / (std::string("fc-bench-") + type + ".json"))
          .string();
  std::ofstream(path) << text;
  written[type] = path;
  return path;
}

void RegisterBenchTypes() {
  static const bool done = [] {
    framework::RegisterFrameworkTypes();
    auto& r = engine::TypeRegistry::Instance();
    r.Register<BenchService>("BenchService");
    r.Register<BenchPart>("BenchPart");
    r.Register<BenchInjected>("BenchInjected").Inherit<Template::Scripts::DI::InjectedMono>();
    r.Register<BenchWired>("BenchWired");
    engine::Log::SetConsoleEnabled(false);
    return true;
  }();
  (void)done;
}

// Everything the container does for the scene, by hand: find the services, make the bus, fill
// each component's fields and start them all in two rounds.
std::unique_ptr<SignalBus> HandWire(engine::Scene& scene) {
  auto* system = scene.Find("/System");
  auto* wait = system->GetComponent<Template::Scripts::Runtime::WaitSystem>();
  auto* service = system->GetComponent<BenchService>();
  auto bus = std::make_unique<SignalBus>();
  std::vector<BenchWired*> all;
  scene.FindAll(all);
  std::vector<WiredMono*> started;
  for (BenchWired* c : all) {
    c->_wait = wait;
    c->_service = service;
    c->_part = c->GetComponent<BenchPart>();
    c->_signalBus = bus.get();
    started.push_back(c);
  }
  for (WiredMono* c : started) c->OnSyncStart();
  for (WiredMono* c : started) c->OnSyncAfterStart();
  return bus;
}

// `wholeLoad`: JSON read and build included; otherwise only waking, injecting and starting.
template <bool kInjected>
void Scene10k(benchmark::State& state, bool wholeLoad) {
  RegisterBenchTypes();
  const std::string path = WriteScene(kInjected ? "BenchInjected" : "BenchWired");
  engine::SceneLoader loader(std::filesystem::temp_directory_path());
  engine::EngineOptions options;
  options.fixedStep = true;
  for (auto _ : state) {
    state.PauseTiming();
    auto engine = std::make_unique<engine::Engine>(options);
    std::unique_ptr<engine::Scene> built;
    std::unique_ptr<SignalBus> bus;
    if (!wholeLoad) built = loader.Load(path, 0);
    state.ResumeTiming();
    if (wholeLoad) built = loader.Load(path, 0);
    engine::Scene& scene = engine->AdoptScene(std::move(built));
    if constexpr (!kInjected) bus = HandWire(scene);
    engine->Step();
    state.PauseTiming();
    engine.reset();
    bus.reset();
    state.ResumeTiming();
  }
}

void Scene10k_Load_Container(benchmark::State& s) {
  Scene10k<true>(s, true);
}
void Scene10k_Load_HandWired(benchmark::State& s) {
  Scene10k<false>(s, true);
}
void Scene10k_Wake_Container(benchmark::State& s) {
  Scene10k<true>(s, false);
}
void Scene10k_Wake_HandWired(benchmark::State& s) {
  Scene10k<false>(s, false);
}

class RatioReporter final : public bench::RatioReporter {
 protected:
  void PrintRatios() override {
    // The bus is held to the floor of one indirect call per handler: the plain delegate loop.
    // libsigc++ sits near that floor too, so it is shown beside it for reference only.
    for (const char* n : {"1", "4", "16", "64"}) {
      const std::string ours = std::string("Fire_Ours/") + n;
      const bool many = std::string_view(n) == "16" || std::string_view(n) == "64";
      std::printf(" %s handler(s):\n", n);
      Ratio("vs plain loop", ours, std::string("Fire_PlainLoop/") + n, many ? "target <= 1.1" : "");
      Ratio("vs libsigc++ 3", ours, std::string("Fire_LibSigCpp3/") + n, "");
      Ratio("vs Boost.Signals2", ours, std::string("Fire_BoostSignals2/") + n, "");
      Ratio("vs Boost.Signals2, dummy mutex", ours,
            std::string("Fire_BoostSignals2DummyMutex/") + n, "");
    }
    // The container's own cost, then the whole load the player waits for (JSON read included).
    Ratio("10,000 injectables, wake+inject+start", "Scene10k_Wake_Container/real_time",
          "Scene10k_Wake_HandWired/real_time", "target <= 1.5");
    Ratio("10,000 injectables, read+build+wake+inject+start", "Scene10k_Load_Container/real_time",
          "Scene10k_Load_HandWired/real_time", "");
  }
};

}  // namespace

// Each benchmark runs five times for a median. The repetitions of one peer run back to back
// unless --benchmark_enable_random_interleaving=true mixes them, which a busy machine needs: a
// change of load then falls on every peer alike.
#define FC_FIRE_BENCHMARK(name) \
  BENCHMARK(name)->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Repetitions(5)->ReportAggregatesOnly(true)
FC_FIRE_BENCHMARK(Fire_Ours);
FC_FIRE_BENCHMARK(Fire_LibSigCpp3);
FC_FIRE_BENCHMARK(Fire_BoostSignals2);
FC_FIRE_BENCHMARK(Fire_BoostSignals2DummyMutex);
FC_FIRE_BENCHMARK(Fire_PlainLoop);
#define FC_SCENE_BENCHMARK(name)      \
  BENCHMARK(name)                     \
      ->UseRealTime()                 \
      ->Unit(benchmark::kMillisecond) \
      ->Repetitions(5)                \
      ->ReportAggregatesOnly(true)
FC_SCENE_BENCHMARK(Scene10k_Load_Container);
FC_SCENE_BENCHMARK(Scene10k_Load_HandWired);
FC_SCENE_BENCHMARK(Scene10k_Wake_Container);
FC_SCENE_BENCHMARK(Scene10k_Wake_HandWired);

int main(int argc, char** argv) {
  return bench::RunWithRatios<RatioReporter>(argc, argv);
}
