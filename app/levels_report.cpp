/*
 * Measures how hard each level is and writes the result as a Markdown table and a plot. The
 * command calls LevelsReport, which reads the build list and hands it to MeasureLevels. That forks
 * a child process for each level, as a game's settings are process-wide, and each child runs
 * MeasureOne and sends its figures back through a pipe as one line of text. MeasureOne plays
 * seeded games with the bot for the win counts and takes the median of MeasureWinningArea. The
 * parent decodes each line as its child ends and stores it by level, so the finishing order does
 * not matter.
 */
#include "app/levels_report.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "app/bot/agreement.h"
#include "app/bot/bot.h"
#include "app/bot/eyes.h"
#include "app/curve_plot.h"
#include "app/game_setup.h"
#include "app/level_trial.h"
#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/io/scene_loader.h"
#include "engine/render/png.h"
#include "gameplay/enemy.h"
#include "gameplay/level_fairness.h"
#include "gameplay/prediction.h"

namespace app {

namespace {

using Project::Scripts::Decimal;

// The first scene sits at index 0 and the level at 1, the index SeededGame loads. The fixed step
// and the seed make the throws depend on the seed rather than on the machine's speed.
engine::EngineOptions SeededLevel(const std::string& first, const std::string& file,
                                  std::uint64_t seed) {
  engine::EngineOptions o;
  o.fixedStep = true;
  o.seeded = true;
  o.seed = seed;
  o.buildList = {first, file};
  return o;
}

// A headless game of its own on one seed, at `file`: the level after the build's first scene.
struct SeededGame {
  SeededGame(const std::shared_ptr<engine::SceneLoader>& loader, const std::string& first,
             const std::string& file, std::uint64_t seed)
      : engine(SeededLevel(first, file, seed), loader) {
    engine.LoadFirstScene(1);
  }
  // `input` is declared after `engine` and so destroyed before it; the engine is made to let go of
  // it while both exist.
  ~SeededGame() { engine.SetInputSource(nullptr); }
  SeededGame(const SeededGame&) = delete;
  SeededGame& operator=(const SeededGame&) = delete;

  TrialWorld world;  // made before the engine, gone after it
  engine::Engine engine;
  engine::ScriptedInput input;
};

// Whether the bot, aiming with `noisePx` of error, wins `file` on this seed.
bool BotWins(const std::shared_ptr<engine::SceneLoader>& loader, const std::string& first,
             const std::string& file, std::uint64_t seed, float noisePx) {
  SeededGame game(loader, first, file, seed);
  BotOptions bot;
  // One level only, so `won` can end at 0 or 1. A win needs that count as well as a clean return
  // code from the bot.
  bot.levels = 1;
  bot.noise = noisePx;
  int won = 0;
  bot.wonLevels = &won;
  std::ostringstream said;  // the bot's own report of the level: not the report's
  const int code = RunBot(game.engine, game.input, bot, said);
  return code == 0 && won == 1;
}

// One level's figures measured in this process.
LevelFigures MeasureOne(const std::string& first, const std::string& file,
                        const ReportOptions& options) {
  LevelFigures figures;
  figures.file = file;
  // Stored with the figures so that Percent and the plot divide by the number of throws these wins
  // came from.
  figures.played = options.seeds;
  auto loader = std::make_shared<engine::SceneLoader>(AssetsFolder());
  {
    // Loaded only to read the flight times; the block ends the scene's life before the first game
    // starts.
    auto scene = loader->Load(file, -1);
    std::vector<Project::Scripts::Enemy*> enemies;
    for (engine::Node* root : scene->roots()) {
      root->sceneObject().GetComponentsInChildren(enemies, true);
    }
    for (auto* enemy : enemies) {
      figures.flightTime = std::max(figures.flightTime, enemy->DurationOfBall);
    }
  }
  for (const float error : options.errorsPx) {
    int wins = 0;
    // Seeds run from 1 for each error, so every column of the table faces the same throws and
    // differs only by the aim. The games share one loader, so files it has parsed can serve again.
    for (int seed = 1; seed <= options.seeds; ++seed) {
      wins += BotWins(loader, first, file, static_cast<std::uint64_t>(seed), error) ? 1 : 0;
    }
    figures.wins.push_back(wins);
  }
  std::vector<float> areas;
  // A negative count means as many as the win rate uses. With 0 the loop does not run, `areas`
  // stays empty and the figure keeps its default.
  const int areaSeeds = options.areaSeeds < 0 ? options.seeds : options.areaSeeds;
  for (int seed = 1; seed <= areaSeeds; ++seed) {
    areas.push_back(MeasureWinningArea(loader, first, file, static_cast<std::uint64_t>(seed)));
  }
  std::sort(areas.begin(), areas.end());
  if (!areas.empty()) {
    const std::size_t mid = areas.size() / 2;
    // The median: the middle value, or the mean of the middle two when the count is even. For 100,
    // 200, 400 and 900, `mid` is 2 and the result is 0.5 * (200 + 400) = 300.
    figures.winningAreaPx2 = areas.size() % 2 ? areas[mid] : 0.5f * (areas[mid - 1] + areas[mid]);
  }
  return figures;
}

// Writes played, flight time, area, then a win count for each aiming error: 20 throws, 1.5 s, 300
// px² and wins of 20 and 13 give "20 1.5 300 20 13". Decode must read the same order. The file
// name is left out, as the parent knows it from the level's index. Floats keep the stream's six
// significant digits, so 1234567 arrives as 1234570.
std::string Encode(const LevelFigures& f) {
  std::ostringstream s;
  s << f.played << ' ' << f.flightTime << ' ' << f.winningAreaPx2;
  for (const int w : f.wins) s << ' ' << w;
  return s.str();
}

// `errors` is how many win counts to expect, as the line does not say. Too few numbers, or a line
// that starts with "error", make it return false; `f` may be partly overwritten by then.
bool Decode(const std::string& text, LevelFigures& f, std::size_t errors) {
  std::istringstream s(text);
  s >> f.played >> f.flightTime >> f.winningAreaPx2;
  f.wins.assign(errors, 0);
  for (int& w : f.wins) s >> w;
  return !s.fail();
}

// Rounds to the nearest whole percent: 2 of 3 is 66.67 and gives "67 %". 100.0 keeps the division
// from being a whole-number one, and no throws give "0 %".
std::string Percent(int wins, int played) {
  return std::to_string(played > 0 ? static_cast<int>(std::lround(100.0 * wins / played)) : 0) +
         " %";
}

// A level's running process. `fd` is the pipe's read end, which the parent must close; `level`
// indexes the figures, one less than the level's place in the build list.
struct Child {
  pid_t pid;
  int fd;
  std::size_t level;
  std::string read;
};

}  // namespace

float MeasureWinningArea(const std::shared_ptr<engine::SceneLoader>& loader,
                         const std::string& first, const std::string& file, std::uint64_t seed,
                         float gridPx) {
  SeededGame game(loader, first, file, seed);
  float area = 0.0f;
  if (bot::ReachFreeze(game.engine, game.input)) {
    std::vector<bot::GreenSpot> greens;
    bot::MeasureAgreement(game.engine, gridPx, &greens);
    const std::size_t lines = bot::Shown<Project::Scripts::Prediction>().size();
    std::map<std::pair<std::size_t, std::size_t>, int> cells;  // (line, handle) -> cells
    for (const auto& g : greens) ++cells[{g.line, g.handle}];
    int fewest = std::numeric_limits<int>::max();
    for (std::size_t l = 0; l < lines; ++l) {
      int best = 0;
      for (const auto& [key, n] : cells) {
        if (key.first == l) best = std::max(best, n);
      }
      fewest = std::min(fewest, best);
    }
    if (lines > 0) area = static_cast<float>(fewest) * gridPx * gridPx;
  }
  return area;
}

std::vector<LevelFigures> MeasureLevels(const std::vector<std::string>& buildList,
                                        const ReportOptions& options, std::ostream& progress) {
  // Done before the first fork, so each child inherits the registered types.
  RegisterAllTypes();
  // Entry i belongs to buildList[i + 1], as the build's first scene is not measured. A list of one
  // scene or none gives no levels, and the loop below does not run.
  std::vector<LevelFigures> levels(buildList.size() > 1 ? buildList.size() - 1 : 0);
  // hardware_concurrency may return 0 when it cannot tell; at least one job is needed, or the loop
  // would start no child and have none to wait for.
  const std::size_t jobs = static_cast<std::size_t>(
      options.jobs > 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency()));
  const auto started = std::chrono::steady_clock::now();
  std::vector<Child> running;
  std::size_t next = 0, done = 0;
  progress << "Playing " << levels.size() << " levels, " << options.seeds << " seeds at each of "
           << options.errorsPx.size() << " aiming errors, " << std::min(jobs, levels.size())
           << " at a time\n";
  progress.flush();
  while (done < levels.size()) {
    while (running.size() < jobs && next < levels.size()) {
      // One process a level: a game is one per process (its stand-ins are the process's).
      int pipeFds[2];
      if (::pipe(pipeFds) != 0) throw std::runtime_error("cannot make a pipe for a level's run");
      // A fork copies unflushed stream buffers. They are emptied first so that the parent's
      // pending text cannot be printed again from a child.
      std::cout.flush();
      progress.flush();
      const pid_t pid = ::fork();
      if (pid < 0) throw std::runtime_error("cannot start a process for a level's run");
      if (pid == 0) {
        ::close(pipeFds[0]);
        // From here to _exit runs only in the child. Exceptions are caught and sent as text, so
        // the child never unwinds into its copy of the parent's loop, and _exit leaves without
        // running the parent's exit handlers or flushing its buffers.
        int code = 0;
        std::string line;
        try {
          line = Encode(MeasureOne(buildList.front(), buildList[next + 1], options)) + "\n";
        } catch (const std::exception& e) {
          line = "error " + std::string(e.what()) + "\n";
          code = 1;
        }
        // write may take only part of the line or be interrupted by a signal, so it goes on from
        // `at` until everything is sent or a real error stops it.
        for (std::size_t at = 0; at < line.size();) {
          const ssize_t n = ::write(pipeFds[1], line.data() + at, line.size() - at);
          if (n <= 0 && errno != EINTR) break;
          if (n > 0) at += static_cast<std::size_t>(n);
        }
        ::_exit(code);
      }
      ::close(pipeFds[1]);
      // The parent has just closed its own write end, which leaves the child with the only one:
      // reading `fd` therefore meets end of file once the child has gone.
      running.push_back({pid, pipeFds[0], next, {}});
      ++next;
    }
    // The first child to end: read what it wrote (a line, well under a pipe's buffer).
    int status = 0;
    const pid_t ended = ::waitpid(-1, &status, 0);
    if (ended < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("lost track of a level's run");
    }
    const auto it = std::find_if(running.begin(), running.end(),
                                 [&](const Child& c) { return c.pid == ended; });
    // Waiting on -1 reaps any child of this process, so one that this loop did not start is passed
    // over.
    if (it == running.end()) continue;
    char buffer[4096];
    for (ssize_t n; (n = ::read(it->fd, buffer, sizeof buffer)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      it->read.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(it->fd);
    LevelFigures& figures = levels[it->level];
    figures.file = buildList[it->level + 1];
    const std::string name = std::filesystem::path(figures.file).filename().string();
    ++done;
    // Decode is tried only after a normal exit with code 0; otherwise the text read is the child's
    // error message, if it sent one.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        !Decode(it->read, figures, options.errorsPx.size())) {
      const std::string why =
          name + ": its run failed" + (it->read.empty() ? std::string() : ": " + it->read);
      // Taken out before the loop below, which signals and waits for whatever is left: this child
      // is already reaped and its `fd` closed. `why` has its text by now.
      running.erase(it);
      // The other levels' runs end with the report.
      for (const Child& other : running) {
        ::kill(other.pid, SIGTERM);
        ::waitpid(other.pid, nullptr, 0);
        ::close(other.fd);
      }
      throw std::runtime_error(why);
    }
    // Time since the whole report began, not the length of this level's run. Likewise `done`
    // counts finished levels, while the number after it is the level's place in the build.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    progress << "[" << done << "/" << levels.size() << "] level " << it->level + 1 << " " << name
             << ":";
    for (std::size_t e = 0; e < options.errorsPx.size(); ++e) {
      progress << " " << Percent(figures.wins[e], figures.played) << " at "
               << Decimal(options.errorsPx[e], 0) << " px";
      if (e + 1 < options.errorsPx.size()) progress << ",";
    }
    progress << " (" << Decimal(static_cast<float>(seconds), 1) << " s)\n";
    progress.flush();
    // Left until last because the progress line above still reads the level through `it`.
    running.erase(it);
  }
  return levels;
}

// The header, the separator and the rows must have the same number of cells: two fixed, one for
// each aiming error, then two more. The rows take theirs from `wins`, which Decode sizes to the
// same errors.
std::string ReportTable(const std::vector<LevelFigures>& levels, const ReportOptions& options) {
  std::ostringstream s;
  s << "| # | Level |";
  for (const float e : options.errorsPx) s << " " << Decimal(e, 0) << " px |";
  s << " winning area px² | flight s |\n|---|---|";
  for (std::size_t e = 0; e < options.errorsPx.size(); ++e) s << "---|";
  s << "---|---|\n";
  for (std::size_t i = 0; i < levels.size(); ++i) {
    const LevelFigures& f = levels[i];
    s << "| " << i + 1 << " | " << std::filesystem::path(f.file).filename().string() << " |";
    for (const int w : f.wins) s << " " << Percent(w, f.played) << " |";
    s << " " << Decimal(f.winningAreaPx2, 0) << " | " << Decimal(f.flightTime, 1) << " |\n";
  }
  return s.str();
}

int LevelsReport(const ReportOptions& options, std::ostream& out) {
  const auto build =
      engine::ReadBuildList(std::filesystem::path(AssetsFolder()) / "scenes" / "build.json");
  const std::vector<LevelFigures> levels = MeasureLevels(build, options, out);
  const std::string table = ReportTable(levels, options);
  // Printed before the files are touched, so the measurements are not lost if writing them fails.
  out << "\n" << table;

  std::error_code ec;
  std::filesystem::create_directories(options.out, ec);
  if (ec) {
    std::cerr << "freezecatch levels report: cannot make " << options.out << ": " << ec.message()
              << "\n";
    return 1;
  }
  const auto folder = std::filesystem::path(options.out);
  {
    const auto tableFile = folder / "levels_report.md";
    // Written under another name and then renamed, so a write that fails halfway leaves an earlier
    // report as it was.
    const auto partial = folder / "levels_report.md.partial";
    std::ofstream file(partial, std::ios::trunc);
    file << "Win rate of " << options.seeds
         << " throws a level, played by the bot aiming each hand at its ring with an error on "
            "screen (--bot-noise: normal, this spread on each axis). Winning area: the hand "
            "positions at the freeze that turn the deciding line green, on an "
         << Decimal(kAreaGridPx, 0) << " px grid, the median over the first throws of "
         << (options.areaSeeds < 0 ? options.seeds : options.areaSeeds) << " seeds.\n\n"
         << table;
    // Closed before the check, because the last buffered text is written only now and its failure
    // shows in the stream's state. The rename is then tried only if that state is good.
    file.close();
    if (!file || (std::filesystem::rename(partial, tableFile, ec), ec)) {
      std::cerr << "freezecatch levels report: cannot write " << tableFile.string() << "\n";
      return 1;
    }
  }
  std::vector<CurveSeries> series;
  static constexpr unsigned kColours[] = {0xb0b0b0, 0x80a0d0, 0x2060c0, 0xc04040, 0x806040};
  for (std::size_t e = 0; e < options.errorsPx.size(); ++e) {
    CurveSeries s;
    s.label = Decimal(options.errorsPx[e], 0) + " PX";
    // Errors beyond the fifth share the last colour instead of reading past the table.
    s.rgb = kColours[std::min<std::size_t>(e, std::size(kColours) - 1)];
    // An exact comparison: the curve is bold only if curveErrorPx equals one of the errors, and
    // otherwise none is.
    s.bold = options.errorsPx[e] == options.curveErrorPx;
    for (const auto& f : levels) {
      // A share from 0 to 1: 13 wins of 20 give 0.65. The lower bound of 1 on the divisor keeps a
      // level with no throws at 0.
      s.rates.push_back(static_cast<float>(f.wins[e]) / static_cast<float>(std::max(f.played, 1)));
    }
    series.push_back(std::move(s));
  }
  // The bold curve drawn last, over the others.
  std::stable_partition(series.begin(), series.end(), [](const CurveSeries& s) { return !s.bold; });
  std::string error;
  const auto plot = folder / "difficulty.png";
  if (!engine::WritePng(plot.string(), PlotCurves(series), &error)) {
    std::cerr << "freezecatch levels report: " << error << "\n";
    return 1;
  }
  out << "\nThe table is in " << (folder / "levels_report.md").string() << ", the plot in "
      << plot.string() << "\n";
  return 0;
}

void AddLevelsCommands(CLI::App& root) {
  CLI::App* levels = root.add_subcommand("levels", "Tools for level designers");
  levels->require_subcommand(1);
  // The options bind to these fields and the callback reads them when the command line is parsed,
  // after this function has returned, so the callback's copy of the shared pointer keeps them
  // alive.
  auto options = std::make_shared<ReportOptions>();
  CLI::App* report = levels->add_subcommand(
      "report", "Play every level at several aiming errors and chart the difficulty curve");
  report->add_option("--seeds", options->seeds, "Throws a level at each aiming error")
      ->check(CLI::Range(1, 100000))
      ->capture_default_str();
  report->add_option("--out", options->out, "Folder for levels_report.md and difficulty.png")
      ->capture_default_str();
  // The range starts at 0, so a negative count cannot be typed. It is the value that MeasureOne
  // and the table's heading read as "the same as --seeds".
  report
      ->add_option("--area-seeds", options->areaSeeds,
                   "Seeds whose winning area is measured (default: every seed; 0: none)")
      ->check(CLI::Range(0, 100000));
  report->add_option("--jobs", options->jobs, "Levels played at once (default: one per core)")
      ->check(CLI::Range(1, 1024));
  report->callback([options] {
    // Starts as a failure, so an exception that is caught and printed still ends with code 1. A
    // nonzero code leaves as CLI::RuntimeError, which carries it to whoever parses the command
    // line.
    int code = 1;
    try {
      code = LevelsReport(*options, std::cout);
    } catch (const std::exception& e) {
      std::cerr << "freezecatch levels report: " << e.what() << "\n";
    }
    if (code != 0) throw CLI::RuntimeError(code);
  });
}

}  // namespace app
