#include <benchmark/benchmark.h>

#include "bench/support/counted_new.h"
#include "bench/support/ratio_reporter.h"

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "app/bot/bot.h"
#include "app/game_setup.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/input/input.h"
#include "engine/io/scene_loader.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/preferences.h"
#include "engine/platform/url_opener.h"
#include "engine/render/camera.h"
#include "engine/ui/graphic.h"
#include "gameplay/enemy.h"
#include "gameplay/movable_on_mouse.h"
#include "gameplay/prediction.h"
#include "gameplay/state_controller.h"

namespace {

constexpr double kFrameLimitSeconds = 0.02 * (1.0 / 60.0);  // 2 % of a 60 fps frame
constexpr double kLoadLimitSeconds = 0.002;
constexpr double kBotGameSecondsPerWallSecond = 500.0;
constexpr int kBotLevels = 20;
constexpr std::uint64_t kSeed = 11;
// Props with colliders standing in a level: none, and one, four and ten times 230.
constexpr int kPropCounts[] = {0, 230, 920, 2300};
constexpr int kEnemyCounts[] = {1, 2, 4, 8};
constexpr int kRepetitions = 5;

// A data folder of the bench's own, removed at exit.
class Scratch {
 public:
  Scratch() {
    std::string name =
        (std::filesystem::temp_directory_path() / "fc-gameplay-bench-XXXXXX").string();
    if (!::mkdtemp(name.data())) {
      throw std::system_error(errno, std::generic_category(), "cannot create a scratch folder");
    }
    path_ = name;
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A finger that allocates nothing: the events of the next frame in a small fixed array.
class Finger final : public engine::IInputSource {
 public:
  void Down(engine::Vec2 at) { Add({engine::InputEvent::Kind::PointerDown, at}); }
  void Move(engine::Vec2 at) { Add({engine::InputEvent::Kind::PointerMove, at}); }
  void Up(engine::Vec2 at) { Add({engine::InputEvent::Kind::PointerUp, at}); }
  void Poll(engine::InputState& state, std::uint64_t) override {
    for (int i = 0; i < count_; ++i) engine::ApplyInputEvent(state, events_[i]);
    count_ = 0;
  }

 private:
  void Add(engine::InputEvent e) {
    if (count_ == kMax)
      throw std::logic_error("more finger events in one frame than the bench expects");
    events_[count_++] = e;
  }
  static constexpr int kMax = 4;
  engine::InputEvent events_[kMax]{};
  int count_ = 0;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + ": cannot read");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The file of a build entry.
std::string BuildEntry(int buildIndex) {
  static const std::vector<std::string> list =
      engine::ReadBuildList(std::filesystem::path(app::AssetsFolder()) / "scenes" / "build.json");
  return list.at(static_cast<std::size_t>(buildIndex));
}

// The game's own loader, except that one build entry reads a scene made by the bench.
class VariantLoader final : public engine::ISceneLoader {
 public:
  VariantLoader(const std::string& assets, std::string path, std::string text)
      : loader_(assets), path_(std::move(path)), text_(std::move(text)) {}
  std::unique_ptr<engine::Scene> Load(const std::string& path, int buildIndex) override {
    if (!text_.empty() && path == path_) return loader_.LoadText(text_, path, buildIndex);
    return loader_.Load(path, buildIndex);
  }

 private:
  engine::SceneLoader loader_;
  std::string path_;
  std::string text_;
};

// What a bench adds to a level: standing props with colliders, more enemies throwing at once.
struct Variant {
  int props = 0;
  int enemies = 1;
};

// A level's file with the variant's objects added to its list: props in rows behind the
// enemies, out of the ball's way; each extra enemy beside the level's own, throwing at its goal.
std::string VariantText(const std::string& level, const Variant& v) {
  std::string text = ReadFile(level);
  const std::size_t enemy = text.find("\"prefabs/enemy.json\"");
  const std::size_t end = text.rfind(']');
  if (enemy == std::string::npos || end == std::string::npos) {
    throw std::runtime_error(level + ": no enemy to copy");
  }
  const std::size_t open = text.rfind('{', enemy);
  // The enemy's entry: from its brace to the matching one.
  std::size_t close = open;
  for (int depth = 0; close < text.size(); ++close) {
    if (text[close] == '{') ++depth;
    if (text[close] == '}' && --depth == 0) break;
  }
  const std::string entry = text.substr(open, close + 1 - open);
  std::string extra;
  for (int i = 1; i < v.enemies; ++i) {
    // Same throw, its thrower moved sideways (and a row back every four).
    std::string copy = entry;
    const std::size_t position = copy.find("\"position\"");
    const std::size_t bracket = copy.find('[', position);
    const std::size_t first = copy.find(',', bracket);
    const float dx = static_cast<float>((i % 4) * (i % 2 ? 1 : -1)) * 1.2f;
    const float dz = static_cast<float>(i / 4) * 2.0f;
    const std::string x = copy.substr(bracket + 1, first - bracket - 1);
    const std::size_t second = copy.find(',', first + 1);
    const std::size_t last = copy.find(']', second);
    const std::string z = copy.substr(second + 1, last - second - 1);
    copy = copy.substr(0, bracket + 1) + std::to_string(std::stof(x) + dx) +
           copy.substr(first, second + 1 - first) + std::to_string(std::stof(z) + dz) +
           copy.substr(last);
    extra += ",\n" + copy;
  }
  for (int i = 0; i < v.props; ++i) {
    const int row = i / 40;
    const int column = i % 40;
    extra += ",\n{\"name\": \"Prop " + std::to_string(i) + "\", \"transform\": {\"position\": [" +
             std::to_string(-20.0f + static_cast<float>(column)) + ", 0.5, " +
             std::to_string(25.0f + static_cast<float>(row)) +
             "]}, \"components\": [{\"type\": \"BoxCollider\"}, {\"type\": "
             "\"MeshRenderer\", \"mesh\": \"Cube\", \"material\": \"materials/red.json\"}]}";
  }
  const std::size_t objectsEnd = text.rfind(']', end);
  return text.substr(0, objectsEnd) + extra + text.substr(objectsEnd);
}

// The game as the app sets it up for a headless run: its own fixed step and frame rate, the
// preferences in a file the frame loop hands to their writer thread, no renderer.
struct Game {
  Scratch folder;
  std::shared_ptr<engine::FilePreferences> prefs =
      std::make_shared<engine::FilePreferences>(folder.path() / "prefs.json");
  std::unique_ptr<engine::Engine> engine;

  // `variantPath`, when given, is a build entry that reads `variantText` instead of its file.
  explicit Game(const std::string& variantPath = {}, std::string variantText = {}) {
    engine::Log::SetConsoleEnabled(false);
    prefs->WriteInBackground();  // as the app does
    engine::Preferences::Use(prefs);
    engine::SetDataFolder(folder.path());
    engine::EngineOptions options;
    options.fixedStep = true;
    options.seeded = true;
    options.seed = kSeed;
    const std::string assets = app::AssetsFolder();
    options.buildList =
        engine::ReadBuildList(std::filesystem::path(assets) / "scenes" / "build.json");
    engine = std::make_unique<engine::Engine>(
        options, std::make_shared<VariantLoader>(assets, variantPath, std::move(variantText)));
    engine->Module<engine::PreferencesFlush>();
  }
  ~Game() {
    engine.reset();
    engine::Preferences::Use(nullptr);
    engine::SetDataFolder({});
    engine::Browser::Use(nullptr);
  }
};

bool TextShown(const char* wanted) {
  for (const engine::Text* text : engine::FindObjectsOfType<engine::Text>()) {
    if (text->text == wanted && text->isActiveAndEnabled()) return true;
  }
  return false;
}

std::optional<engine::Vec2> OnScreen(const engine::Vec3& world) {
  const engine::Camera* camera = engine::Camera::main();
  if (!camera) return std::nullopt;
  const engine::Vec3 p = camera->WorldToScreenPoint(world);
  if (p.z <= 0.0f) return std::nullopt;
  return engine::Vec2(p.x, p.y);
}

// One real level played by a finger up to the moment a benchmark wants: the ball in flight, or
// the freeze with the hand held.
class LevelPlay {
 public:
  explicit LevelPlay(int buildIndex, const std::optional<Variant>& variant = std::nullopt)
      : game_(variant ? BuildEntry(buildIndex) : std::string(),
              variant ? VariantText(BuildEntry(buildIndex), *variant) : std::string()),
        buildIndex_(buildIndex) {
    game_.engine->SetInputSource(&finger_);
  }

  engine::Engine& engine() { return *game_.engine; }
  Finger& finger() { return finger_; }

  void Load() { engine().LoadFirstScene(buildIndex_); }

  // Loads the level, taps to start and runs to the frame after the throw.
  void ToFlight() {
    Load();
    RunUntil("the start prompt", [] { return TextShown("TAP TO START"); });
    const engine::Vec2 middle(engine().screenWidth() / 2.0f, engine().screenHeight() / 2.0f);
    finger_.Down(middle);
    engine().Step();
    finger_.Up(middle);
    engine().Step();
    RunUntil("the throw", [] {
      for (auto* enemy : engine::FindObjectsOfType<Project::Scripts::Enemy>()) {
        if (enemy->_tween.IsActive()) return true;
      }
      return false;
    });
  }
  bool InFlight() const { return engine::Time::timeScale() > 0.0f; }

  // From the throw to the freeze, then the finger on the handle nearest the line.
  void ToFreeze() {
    ToFlight();
    RunUntil("the freeze", [this] { return !InFlight(); });
    std::vector<engine::Vec2> line;
    for (auto* sphere : engine::FindObjectsOfType<Project::Scripts::PredictionObject>()) {
      if (auto at = OnScreen(sphere->node().position())) line.push_back(*at);
    }
    std::optional<engine::Vec2> best;
    float bestDistance = 0.0f;
    for (auto* handle : engine::FindObjectsOfType<Project::Scripts::MovableOnMouse>()) {
      const auto at = OnScreen(handle->node().position());
      if (!at) continue;
      for (const engine::Vec2& p : line) {
        const float d = glm::distance(p, *at);
        if (!best || d < bestDistance) {
          best = *at;
          bestDistance = d;
          goal_ = p;
        }
      }
    }
    if (!best) throw std::runtime_error("no drag handle and line on screen in the freeze");
    start_ = *best;
    finger_.Down(start_);
    engine().Step();
  }

  // The held finger goes from the handle towards the line and back, once a second.
  void DragStep(int frame) {
    const float phase = static_cast<float>(frame % 60) / 30.0f;
    const float t = phase <= 1.0f ? phase : 2.0f - phase;
    finger_.Move(start_ + (goal_ - start_) * t);
  }

 private:
  template <class F>
  void RunUntil(const char* what, F&& ready) {
    for (int i = 0; i < 60 * 30; ++i) {
      if (ready()) return;
      engine().Step();
    }
    throw std::runtime_error(std::string("level never reached ") + what);
  }

  Game game_;
  Finger finger_;
  int buildIndex_;
  engine::Vec2 start_{0.0f};
  engine::Vec2 goal_{0.0f};
};

// The frame and load figures count this thread's processor time: the machine the bench runs on
// is shared, and a frame's budget is the work it takes, not the time others keep it waiting.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Times one frame (manual time) and counts what it allocated.
struct FrameMeter {
  std::uint64_t allocations = 0;
  std::uint64_t frames = 0;
  std::uint64_t allocatingFrames = 0;
  double worst = 0.0;
  std::vector<double> times = Room();

  static std::vector<double> Room() {
    std::vector<double> v;
    v.reserve(1 << 16);
    return v;
  }
  // Returns what the frame allocated. Kept out of line, so a profile (callgrind's
  // --toggle-collect, a call graph) can tell the measured frames from those that lead to them.
  [[gnu::noinline]] std::uint64_t Step(benchmark::State& state, engine::Engine& engine) {
    const std::uint64_t before = bench::Allocations();
    const double t0 = ThreadSeconds();
    engine.Step();
    const double s = ThreadSeconds() - t0;
    const std::uint64_t n = bench::Allocations() - before;
    state.SetIterationTime(s);
    Count(n);
    worst = std::max(worst, s);
    if (times.size() < times.capacity()) times.push_back(s);
    return n;
  }
  // The frame time below which `share` of the frames kept lie.
  double Percentile(double share) {
    if (times.empty()) return 0.0;
    std::sort(times.begin(), times.end());
    return times[static_cast<std::size_t>(share * static_cast<double>(times.size() - 1))];
  }
  void Count(std::uint64_t n) {
    allocations += n;
    ++frames;
    if (n > 0) ++allocatingFrames;
  }
  double PerFrame() const { return frames ? static_cast<double>(allocations) / frames : 0.0; }
};

// The real levels of the build: index 1 on, those with a level's state controller (a placeholder
// has buttons instead of a catch).
const std::vector<int>& RealLevels() {
  static const std::vector<int> levels = [] {
    std::vector<int> found;
    Game game;
    for (int i = 1; i < game.engine->sceneCount(); ++i) {
      try {
        game.engine->LoadFirstScene(i);
      } catch (const engine::SceneLoadError& e) {
        std::fprintf(stderr, "skipped build index %d, which does not load: %s\n", i, e.what());
        continue;
      }
      if (engine::FindObjectOfType<Project::Scripts::StateController>()) found.push_back(i);
    }
    return found;
  }();
  return levels;
}

std::string LevelName(int buildIndex) {
  return std::filesystem::path(BuildEntry(buildIndex)).stem().string();
}

// Every frame from the one after the throw to the one that freezes time. Frames that build
// something once (the prediction line, the freeze's handles) are kept apart from the steady
// frames in the allocation count.
void FlightOf(benchmark::State& state, int buildIndex, const std::optional<Variant>& variant) {
  LevelPlay play(buildIndex, variant);
  FrameMeter all;
  FrameMeter steady;
  bool flying = false;
  std::size_t spheres = 0;
  int settle = 0;
  for (auto _ : state) {
    if (!flying) {
      play.ToFlight();
      flying = true;
      spheres = engine::FindObjectsOfType<Project::Scripts::PredictionObject>().size();
      settle = 0;
    }
    const std::uint64_t n = all.Step(state, play.engine());
    flying = play.InFlight();
    const std::size_t now = engine::FindObjectsOfType<Project::Scripts::PredictionObject>().size();
    // The frame that builds the line and the next three, where physics takes its spheres in
    // and, two steps later, files them once among what does not move.
    if (now != spheres) settle = 4;
    if (flying && settle == 0) steady.Count(n);
    if (settle > 0) --settle;
    spheres = now;
  }
  state.counters["allocs/frame"] = all.PerFrame();
  state.counters["steady_allocs/frame"] = steady.PerFrame();
  state.counters["steady_frames"] = static_cast<double>(steady.frames);
  state.counters["worst_frame_us"] = all.worst * 1e6;
  state.counters["p95_frame_us"] = all.Percentile(0.95) * 1e6;
}

void Flight(benchmark::State& state, int buildIndex) {
  FlightOf(state, buildIndex, std::nullopt);
}

// The first real level's flight with `props` standing props that have colliders and `enemies`
// enemies throwing at once: what a frame costs grows with what moves, not with what stands.
void Scaled(benchmark::State& state, int props, int enemies) {
  FlightOf(state, RealLevels().front(), Variant{props, enemies});
}

// Time stands still while the finger drags the hand to the line and back; warmed up by two
// whole drags so the line has turned green and the continue button shown before counting.
void Freeze(benchmark::State& state, int buildIndex) {
  LevelPlay play(buildIndex);
  play.ToFreeze();
  int frame = 0;
  for (; frame < 120; ++frame) {
    play.DragStep(frame);
    play.engine().Step();
  }
  FrameMeter meter;
  for (auto _ : state) {
    play.DragStep(frame++);
    meter.Step(state, play.engine());
  }
  if (play.InFlight()) state.SkipWithError("time ran again during the freeze");
  state.counters["allocs/frame"] = meter.PerFrame();
  state.counters["worst_frame_us"] = meter.worst * 1e6;
}

// The player's wait for a level: the old scene torn down, the file read and built, woken, and
// the first frame's starts.
void Load(benchmark::State& state, int buildIndex) {
  LevelPlay play(buildIndex);
  play.Load();
  play.engine().Step();
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    play.Load();
    play.engine().Step();
    state.SetIterationTime(ThreadSeconds() - t0);
  }
}

// The headless bot's whole run from the first scene, as `play --headless --bot` runs it.
void BotRun(benchmark::State& state) {
  double gameSeconds = 0.0;
  double wallSeconds = 0.0;
  double cpuSeconds = 0.0;
  int code = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const double cpu0 = ProcessSeconds();
    {
      Game game;
      engine::ScriptedInput input;
      game.engine->LoadFirstScene(0);
      app::BotOptions options;
      options.levels = kBotLevels;
      std::ostringstream report;
      code = app::RunBot(*game.engine, input, options, report);
      game.engine->SetInputSource(nullptr);
      gameSeconds += static_cast<double>(game.engine->time().frameCount) *
                     game.engine->options().fixedFrameSeconds;
      game.engine.reset();
      game.prefs->Flush();
    }
    wallSeconds += Seconds(std::chrono::steady_clock::now() - t0);
    cpuSeconds += ProcessSeconds() - cpu0;
    if (code != 0) {
      state.SkipWithError("the bot did not play every level");
      break;
    }
  }
  state.counters["game_s/wall_s"] = wallSeconds > 0 ? gameSeconds / wallSeconds : 0.0;
  // The same over the processor time the run took: what the figure is on a machine of its own.
  state.counters["game_s/cpu_s"] = cpuSeconds > 0 ? gameSeconds / cpuSeconds : 0.0;
  state.counters["game_s/run"] =
      state.iterations() ? gameSeconds / static_cast<double>(state.iterations()) : 0.0;
}

class Reporter final : public bench::RatioReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    bench::RatioReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred || r.iterations == 0) continue;
      Repeated& rep = repeated_[r.run_name.function_name];
      rep.seconds.push_back(r.GetAdjustedRealTime() /
                            benchmark::GetTimeUnitMultiplier(r.time_unit));
      if (const auto p95 = r.counters.find("p95_frame_us"); p95 != r.counters.end()) {
        rep.p95.push_back(p95->second.value);
      }
      Measured& m = measured_[r.run_name.function_name];
      m.seconds = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
      for (const auto& [name, counter] : r.counters) m.counters[name] = counter.value;
    }
  }

 protected:
  void PrintRatios() override {
    std::printf(
        "  (measured / limit; at most 1 meets the limit; frames and loads in thread time)\n");
    for (int level : RealLevels()) {
      const std::string name = LevelName(level);
      Limit(name + ": frame in flight", "Flight/" + name, kFrameLimitSeconds, "limit 333 us");
      Limit(name + ": frame in the freeze", "Freeze/" + name, kFrameLimitSeconds, "limit 333 us");
      Count(name + ": allocations a steady flight frame", "Flight/" + name, "steady_allocs/frame");
      Count(name + ": allocations a flight frame, all", "Flight/" + name, "allocs/frame");
      Count(name + ": allocations a freeze frame", "Freeze/" + name, "allocs/frame");
      Limit(name + ": scene load", "Load/" + name, kLoadLimitSeconds, "limit 2 ms");
    }
    std::printf("  (medians of %d interleaved runs; ratio against the variant named)\n",
                kRepetitions);
    for (int props : kPropCounts) {
      if (props == 0) continue;
      Scale("flight frame, " + std::to_string(props) + " props / none",
            "Scenery/" + std::to_string(props), "Scenery/0", "goal <= 1.2");
    }
    for (int enemies : kEnemyCounts) {
      if (enemies == 1) continue;
      Scale("flight frame, " + std::to_string(enemies) + " enemies / 1",
            "Enemies/" + std::to_string(enemies), "Enemies/1",
            "goal <= " + std::to_string(enemies) + " (linear)");
    }
    if (const auto it = measured_.find("BotRun"); it != measured_.end()) {
      for (const std::string clock : {"wall", "cpu"}) {
        const double rate = it->second.counters["game_s/" + clock + "_s"];
        if (rate <= 0) continue;
        std::printf("  %-46s %9.4f   %.0f game s per %s s, limit >= %.0f\n",
                    ("bot, 20 levels: " + clock + " time per game second").c_str(),
                    kBotGameSecondsPerWallSecond / rate, rate, clock.c_str(),
                    kBotGameSecondsPerWallSecond);
      }
    }
  }

 private:
  struct Measured {
    double seconds = 0.0;
    std::map<std::string, double> counters;
  };
  void Limit(const std::string& label, const std::string& run, double limit, const char* note) {
    const auto it = measured_.find(run);
    if (it == measured_.end()) return;
    std::printf("  %-46s %9.4f   %s\n", label.c_str(), it->second.seconds / limit, note);
  }
  void Count(const std::string& label, const std::string& run, const std::string& counter) {
    const auto it = measured_.find(run);
    if (it == measured_.end()) return;
    std::printf("  %-46s %9.2f   limit 0\n", label.c_str(), it->second.counters[counter]);
  }
  struct Repeated {
    std::vector<double> seconds;
    std::vector<double> p95;
  };
  static double Median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
  }
  // Mean and 95th-percentile frame of `run` against those of `base`.
  void Scale(const std::string& label, const std::string& run, const std::string& base,
             const std::string& note) {
    const auto a = repeated_.find(run);
    const auto b = repeated_.find(base);
    if (a == repeated_.end() || b == repeated_.end()) return;
    const double mean = Median(b->second.seconds);
    const double p95 = Median(b->second.p95);
    if (mean <= 0 || p95 <= 0) return;
    std::printf("  %-46s %9.4f   p95 %.4f  (%.1f us, p95 %.1f us; %s)\n", label.c_str(),
                Median(a->second.seconds) / mean, Median(a->second.p95) / p95,
                Median(a->second.seconds) * 1e6, Median(a->second.p95), note.c_str());
  }
  std::map<std::string, Measured> measured_;
  std::map<std::string, Repeated> repeated_;
};

}  // namespace

// A level that stops loading or playing halfway is reported as that benchmark's error.
template <class Fn>
auto Guarded(Fn fn) {
  return [fn](benchmark::State& state, auto... args) {
    try {
      fn(state, args...);
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
    }
  };
}

int main(int argc, char** argv) {
  // Repetitions interleaved unless the command line says otherwise.
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  if (std::none_of(args.begin(), args.end(), [](const char* a) {
        return std::string(a).starts_with("--benchmark_enable_random_interleaving");
      })) {
    args.insert(args.begin() + 1, interleave.data());
  }
  argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  argv = args.data();
  app::RegisterAllTypes();
  for (int level : RealLevels()) {
    const std::string name = LevelName(level);
    benchmark::RegisterBenchmark(("Flight/" + name).c_str(), Guarded(Flight), level)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("Freeze/" + name).c_str(), Guarded(Freeze), level)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("Load/" + name).c_str(), Guarded(Load), level)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  // Interleaved, so a change in the machine's load lands on every variant alike; each is run
  // several times and its median kept.
  for (int props : kPropCounts) {
    benchmark::RegisterBenchmark(("Scenery/" + std::to_string(props)).c_str(), Guarded(Scaled),
                                 props, 1)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(false);
  }
  for (int enemies : kEnemyCounts) {
    benchmark::RegisterBenchmark(("Enemies/" + std::to_string(enemies)).c_str(), Guarded(Scaled), 0,
                                 enemies)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(kRepetitions);
  }
  benchmark::RegisterBenchmark("BotRun", Guarded(BotRun))
      ->Iterations(3)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  return bench::RunWithRatios<Reporter>(argc, argv);
}
