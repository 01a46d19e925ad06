// What a player waits for and what a whole run costs, each beside its reference:
// - the first load of each level in a fresh process (the loader program, spawned), against the
//   same level's load later in that process, and against the first load without the warm-up;
// - the share of the frames of a whole bot run (20 levels, loads excluded) that allocate;
// - the headless bot's whole process, start-up and exit included (the game, spawned), against
//   the game's own figure for its levels alone and against a process that starts and stops,
//   and against another build of the game interleaved with it (FC_REFERENCE_GAME=PATH).
// Each figure is the median of interleaved rounds. Set FC_ALLOC_SITES=1 to list where the
// frames of play allocate (with a backtrace of each allocation; slow), FC_ALLOC_SITES=freeze for
// the frames of the freeze alone.
#include <benchmark/benchmark.h>

#include <execinfo.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/bot/bot.h"
#include "app/game_setup.h"
#include "bench/support/counted_new.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/io/scene_loader.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/preferences.h"
#include "engine/platform/url_opener.h"

extern char** environ;

// Every allocation the game's thread makes from the heap, through operator new: Bullet's pools
// take their fresh blocks there too.
namespace {

// Where allocations come from, while asked for: the return addresses of each, kept for the
// frame under way (whether it counts is known only at its end).
constexpr int kDepth = 14;
using Trace = std::array<void*, kDepth>;
bool g_tracing = false;
bool g_tracingFreezeOnly = false;  // FC_ALLOC_SITES=freeze
thread_local bool t_inHook = false;
// Only the game's thread counts: the preferences' writer allocates beside it, in no frame.
thread_local bool t_gameThread = false;
std::vector<Trace>* g_frameTraces = nullptr;

void Counted() {
  if (t_inHook || !t_gameThread) return;
  bench::CountAllocation();
  if (!g_tracing || !g_frameTraces) return;
  t_inHook = true;
  Trace trace{};
  backtrace(trace.data(), kDepth);
  g_frameTraces->push_back(trace);
  t_inHook = false;
}
[[maybe_unused]] const bool g_counting = (bench::SetAllocationHook(Counted), true);
}  // namespace

namespace {

constexpr double kLoadLimitSeconds = 0.002;
constexpr double kBotGoal = 1000.0;  // game seconds per wall second, whole process
constexpr int kBotLevels = 20;
constexpr int kRounds = 5;
constexpr int kBotRounds = 9;  // whole runs are short and the machine is shared: more rounds

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

struct ChildRun {
  int code = -1;
  std::string out;
  double wallSeconds = 0.0;
};

// Runs a program with the given arguments (no shell), its output captured, its error output
// dropped, and times it from spawn to exit.
ChildRun Spawn(const std::vector<std::string>& args) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ChildRun run;
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (failed != 0) {
    ::close(pipeFds[0]);
    throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(failed));
  }
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    run.out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipeFds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

// The number after `label` in `text` ("recorded 7024 frames" with label "recorded ").
double NumberAfter(const std::string& text, const std::string& label) {
  const auto at = text.find(label);
  if (at == std::string::npos) throw std::runtime_error("no '" + label + "' in: " + text);
  return std::strtod(text.c_str() + at + label.size(), nullptr);
}

// The results of every benchmark, printed together at the end.
std::vector<std::string>& Summary() {
  static std::vector<std::string> lines;
  return lines;
}
void Say(const char* format, auto... args) {
  char line[256];
  std::snprintf(line, sizeof line, format, args...);
  Summary().emplace_back(line);
}

std::vector<std::string> BuildList() {
  return engine::ReadBuildList(std::filesystem::path(app::AssetsFolder()) / "scenes" /
                               "build.json");
}

// The first load of every level in a fresh process, warmed as the app does and not.
void FirstLoad(benchmark::State& state) {
  const std::vector<std::string> list = BuildList();
  const int levels = static_cast<int>(list.size()) - 1;
  std::vector<std::vector<double>> cold(list.size()), warm(list.size()), unwarmed(list.size());
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      for (int level = 1; level <= levels; ++level) {
        for (const bool warmed : {true, false}) {
          std::vector<std::string> args = {FC_FIRST_LOAD, std::to_string(level)};
          if (!warmed) args.push_back("--unwarmed");
          const ChildRun run = Spawn(args);
          if (run.code != 0) {
            state.SkipWithError(
                ("the loader program failed for level " + std::to_string(level)).c_str());
            return;
          }
          const double c = NumberAfter(run.out, "cold ");
          (warmed ? cold : unwarmed)[static_cast<std::size_t>(level)].push_back(c);
          if (warmed)
            warm[static_cast<std::size_t>(level)].push_back(NumberAfter(run.out, "warm "));
        }
      }
    }
  }
  Say("First load of a level in a fresh process, with its first frame (thread time, median of %d):",
      kRounds);
  Say("  %-11s %9s %9s %9s %12s %12s %14s", "level", "cold ms", "again ms", "unwarmed",
      "cold/again", "cold/limit", "unwarmed/limit");
  double worst = 0.0;
  for (int level = 1; level <= levels; ++level) {
    const auto i = static_cast<std::size_t>(level);
    const double c = Median(cold[i]), w = Median(warm[i]), u = Median(unwarmed[i]);
    worst = std::max(worst, c);
    Say("  %-11s %9.3f %9.3f %9.3f %12.3f %12.3f %14.3f",
        std::filesystem::path(list[i]).stem().string().c_str(), c * 1e3, w * 1e3, u * 1e3, c / w,
        c / kLoadLimitSeconds, u / kLoadLimitSeconds);
  }
  state.counters["worst_cold_ms"] = worst * 1e3;
}

// The game as a headless run sets it up, in this process.
struct Game {
  app::ScratchFolder folder{"fc-load-bench"};
  std::shared_ptr<engine::FilePreferences> prefs =
      std::make_shared<engine::FilePreferences>(folder.path() / "prefs.json");
  std::shared_ptr<engine::SceneLoader> loader =
      std::make_shared<engine::SceneLoader>(app::AssetsFolder());
  std::unique_ptr<engine::Engine> engine;

  explicit Game(bool clocked = false) {
    engine::Log::SetConsoleEnabled(false);
    prefs->WriteInBackground();
    engine::Preferences::Use(prefs);
    engine::SetDataFolder(folder.path());
    engine::EngineOptions options;
    options.fixedStep = !clocked;  // a clocked game's clock gives the same 1/60 s frames
    options.seeded = true;
    options.seed = 11;
    options.buildList = BuildList();
    engine = std::make_unique<engine::Engine>(options, loader);
    engine->Module<engine::PreferencesFlush>();
  }
  ~Game() {
    engine.reset();
    prefs->Flush();
    engine::Preferences::Use(nullptr);
    engine::SetDataFolder({});
    engine::Browser::Use(nullptr);
  }
};

// Counts what each frame allocated from its start (the clock read that begins it) to its
// drawing, so that what the bot does between frames is not the game's. A frame that ends in a
// scene load and the new scene's first frame are the load, and not counted: whether a frame
// ended in one is known when the next begins.
class FrameAllocations final : public engine::EngineModule {
 public:
  explicit FrameAllocations(engine::Engine&) { traces_.reserve(1 << 16); }
  ~FrameAllocations() override { g_frameTraces = nullptr; }
  int order() const override { return 1 << 21; }  // after every other module's drawing
  void SceneUnloading(engine::Scene&) override { loaded_ = true; }

  void FrameBegins() {
    if (drawn_) {
      drawn_ = false;
      if (loaded_) {
        skip_ = true;  // the frame beginning now is the new scene's first
      } else if (skip_) {
        skip_ = false;
      } else {
        Keep();
      }
    }
    loaded_ = false;
    traces_.clear();
    g_frameTraces = &traces_;
    start_ = bench::Allocations();
    open_ = true;
  }
  void Render() override {
    if (!open_) return;
    open_ = false;
    g_frameTraces = nullptr;
    count_ = bench::Allocations() - start_;
    frozen_ = engine::Time::timeScale() == 0.0f;
    drawn_ = true;
  }

  struct Kind {
    std::uint64_t frames = 0, allocating = 0, most = 0, allocations = 0;
  };
  Kind running, freeze;
  std::map<Trace, std::pair<std::uint64_t, std::uint64_t>> sites;  // allocations, frames

 private:
  void Keep() {
    Kind& kind = frozen_ ? freeze : running;
    ++kind.frames;
    if (count_ > 0) ++kind.allocating;
    kind.most = std::max(kind.most, count_);
    kind.allocations += count_;
    if (!g_tracing || (g_tracingFreezeOnly && !frozen_)) return;
    t_inHook = true;
    std::set<Trace> seen;
    for (const Trace& t : traces_) {
      ++sites[t].first;
      if (seen.insert(t).second) ++sites[t].second;
    }
    t_inHook = false;
  }
  std::uint64_t start_ = 0;
  std::uint64_t count_ = 0;
  bool frozen_ = false;
  bool open_ = false;
  bool drawn_ = false;
  bool loaded_ = false;
  bool skip_ = true;  // the first scene's first frame is its load, as any scene's
  std::vector<Trace> traces_;
};

// Frames of 1/60 s, as the fixed step makes them, from a clock whose every reading begins a frame.
class FrameClock final : public engine::IClock {
 public:
  explicit FrameClock(FrameAllocations& meter) : meter_(meter) {}
  double Now() override {
    meter_.FrameBegins();
    return static_cast<double>(frames_++) / 60.0;
  }

 private:
  FrameAllocations& meter_;
  std::uint64_t frames_ = 0;
};

void PrintSites(const std::map<Trace, std::pair<std::uint64_t, std::uint64_t>>& sites) {
  std::vector<std::pair<std::pair<std::uint64_t, std::uint64_t>, Trace>> byCount;
  for (const auto& [t, n] : sites) byCount.emplace_back(n, t);
  std::sort(byCount.begin(), byCount.end(), [](auto& a, auto& b) { return a.first > b.first; });
  std::fprintf(stderr, "Where frames of play allocate (%zu distinct backtraces):\n",
               byCount.size());
  for (std::size_t i = 0; i < byCount.size(); ++i) {
    std::fprintf(stderr, "%llu allocations in %llu frames:\n",
                 static_cast<unsigned long long>(byCount[i].first.first),
                 static_cast<unsigned long long>(byCount[i].first.second));
    char** names = backtrace_symbols(byCount[i].second.data(), kDepth);
    for (int f = 1; f < kDepth && names; ++f) std::fprintf(stderr, "    %s\n", names[f]);
    std::free(names);
  }
}

// The share of frames of play that allocate over a whole bot run of 20 levels.
void AllocatingFrames(benchmark::State& state) {
  const char* sites = std::getenv("FC_ALLOC_SITES");
  g_tracing = sites != nullptr;
  g_tracingFreezeOnly = sites && std::string(sites) == "freeze";
  FrameAllocations::Kind running, freeze;
  for (auto _ : state) {
    Game game(/*clocked=*/true);
    auto& meter = game.engine->Module<FrameAllocations>();
    game.engine->SetClock(std::make_unique<FrameClock>(meter));
    engine::ScriptedInput input;
    game.engine->LoadFirstScene(0);
    app::WarmLevels(*game.engine, *game.loader);
    app::BotOptions options;
    options.levels = kBotLevels;
    std::ostringstream report;
    const int code = app::RunBot(*game.engine, input, options, report);
    game.engine->SetInputSource(nullptr);
    if (code != 0) {
      state.SkipWithError("the bot did not play every level");
      return;
    }
    running = meter.running;
    freeze = meter.freeze;
    if (g_tracing) PrintSites(meter.sites);
  }
  g_tracing = false;
  Say("Frames of play that allocate, bot run of %d levels, loads excluded (limit 0):", kBotLevels);
  for (const auto& [name, k] : {std::pair{"time running", running}, std::pair{"freeze", freeze}}) {
    Say("  %-13s %6llu of %6llu frames allocate (share %.4f), at most %llu in a frame, %.2f a "
        "frame",
        name, static_cast<unsigned long long>(k.allocating),
        static_cast<unsigned long long>(k.frames),
        k.frames ? static_cast<double>(k.allocating) / static_cast<double>(k.frames) : 0.0,
        static_cast<unsigned long long>(k.most),
        k.frames ? static_cast<double>(k.allocations) / static_cast<double>(k.frames) : 0.0);
  }
  state.counters["allocating_frames"] = static_cast<double>(running.allocating + freeze.allocating);
}

// The headless bot's whole process, beside the game's own figure for its levels and a process
// that only starts and stops. With FC_REFERENCE_GAME naming another build of the game (main's,
// say), that build's runs are interleaved with ours, round by round, and the speed-up is the
// median of each round's ratio of its wall time to ours.
void BotProcess(benchmark::State& state) {
  const std::filesystem::path recording =
      std::filesystem::temp_directory_path() / ("fc-load-bench-" + std::to_string(getpid()));
  const char* referenceGame = std::getenv("FC_REFERENCE_GAME");
  const auto bot = [&](const std::string& game, bool record) {
    std::vector<std::string> args = {game,     "play", "--headless", "--bot",
                                     "--seed", "11",   "--levels",   std::to_string(kBotLevels)};
    if (record) args.insert(args.end(), {"--record", recording.string()});
    return args;
  };
  const std::vector<std::string> floor = {FC_GAME, "play", "--headless", "--frames", "1"};
  struct Walls {
    std::vector<double> recorded, plain;
  };
  Walls ours, reference;
  const auto notRun = [] {
    ChildRun none;
    none.code = 0;
    return none;
  };
  std::vector<double> floorWall, ownRate, recordedSpeedUp, plainSpeedUp;
  double frames = 0.0;
  for (auto _ : state) {
    for (int round = 0; round < kBotRounds; ++round) {
      const ChildRun r = Spawn(bot(FC_GAME, true));
      if (r.code == 0) frames = NumberAfter(r.out, "recorded ");
      const ChildRun rr = referenceGame ? Spawn(bot(referenceGame, true)) : notRun();
      const ChildRun p = Spawn(bot(FC_GAME, false));
      const ChildRun pr = referenceGame ? Spawn(bot(referenceGame, false)) : notRun();
      const ChildRun f = Spawn(floor);
      if (r.code != 0 || p.code != 0 || f.code != 0 || rr.code != 0 || pr.code != 0) {
        state.SkipWithError("a run of the game failed");
        return;
      }
      ours.recorded.push_back(r.wallSeconds);
      ours.plain.push_back(p.wallSeconds);
      floorWall.push_back(f.wallSeconds);
      ownRate.push_back(NumberAfter(p.out, "game seconds, "));
      if (referenceGame) {
        reference.recorded.push_back(rr.wallSeconds);
        reference.plain.push_back(pr.wallSeconds);
        recordedSpeedUp.push_back(rr.wallSeconds / r.wallSeconds);
        plainSpeedUp.push_back(pr.wallSeconds / p.wallSeconds);
      }
    }
  }
  std::filesystem::remove(recording);
  const double game = frames / 60.0;
  const double rRate = game / Median(ours.recorded), pRate = game / Median(ours.plain);
  Say("Headless bot, %d levels, whole process (median of %d; %.0f frames, %.1f game s):",
      kBotLevels, kBotRounds, frames, game);
  Say("  recorded run   %7.1f ms  %6.0f game s per wall s   goal/measured %.3f",
      Median(ours.recorded) * 1e3, rRate, kBotGoal / rRate);
  Say("  plain run      %7.1f ms  %6.0f game s per wall s   goal/measured %.3f",
      Median(ours.plain) * 1e3, pRate, kBotGoal / pRate);
  Say("  the game's own figure, levels only: %.0f game s per wall s (whole/own %.3f)",
      Median(ownRate), pRate / Median(ownRate));
  Say("  start and stop alone (one headless frame): %.1f ms, %.3f of the plain run",
      Median(floorWall) * 1e3, Median(floorWall) / Median(ours.plain));
  if (referenceGame) {
    Say("  reference build (%s), interleaved:", referenceGame);
    Say("    recorded run %7.1f ms, speed-up (its wall / ours) %.3f",
        Median(reference.recorded) * 1e3, Median(recordedSpeedUp));
    Say("    plain run    %7.1f ms, speed-up (its wall / ours) %.3f", Median(reference.plain) * 1e3,
        Median(plainSpeedUp));
    state.counters["speed_up_recorded"] = Median(recordedSpeedUp);
  }
  state.counters["game_s/wall_s"] = rRate;
}

}  // namespace

int main(int argc, char** argv) {
  t_gameThread = true;
  {
    // backtrace() loads its unwinder on first use: not inside an allocation.
    void* warmUp[2];
    backtrace(warmUp, 2);
  }
  app::RegisterAllTypes();
  benchmark::RegisterBenchmark("FirstLoad", FirstLoad)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("AllocatingFrames", AllocatingFrames)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BotProcess", BotProcess)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n");
  for (const std::string& line : Summary()) std::printf("%s\n", line.c_str());
  return 0;
}
