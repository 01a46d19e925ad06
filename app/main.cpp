// freezecatch: the game (windowed or headless) and the developer commands.
#include <CLI/CLI.hpp>

#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>

#include "app/bot_screens.h"
#include "app/game_setup.h"
#include "app/levels_report.h"
#include "app/replay.h"
#include "app/save_cli.h"
#include "engine/core/log.h"
#include "engine/platform/scratch_folder.h"
#include "engine/platform/stop_signal.h"

namespace {

// Every wrong command line, of any command, ends with this status.
constexpr int kUsageError = 2;

// A count or seed the user types: a whole number from `min` to `max`, said plainly when not.
CLI::Validator WholeNumber(std::uint64_t min,
                           std::uint64_t max = std::numeric_limits<std::uint64_t>::max()) {
  // An empty string returned from the check tells CLI11 the value is fine; any other text is the
  // complaint shown to the user. min and max are captured by copy because the validator outlives
  // this call.
  return CLI::Validator(
      [min, max](std::string& text) -> std::string {
        std::uint64_t value = 0;
        const char* end = text.data() + text.size();
        const auto [ptr, ec] = std::from_chars(text.data(), end, value);
        if (ec == std::errc::result_out_of_range) {
          return "'" + text + "' is more than " + std::to_string(max);
        }
        // from_chars takes no sign, space or prefix here and stops at the first character that is
        // no digit. So "-3" fails with an error code, and "12x" parses as 12 but leaves ptr short
        // of end.
        if (text.empty() || ec != std::errc() || ptr != end || value < min) {
          return "'" + text + "' is not a whole number of at least " + std::to_string(min);
        }
        if (value > max) return "'" + text + "' is more than " + std::to_string(max);
        return {};
      },
      min > 0 ? "POSITIVE" : "NON-NEGATIVE");
}

// A distance on screen the user types: a number of pixels from 0 to `max`, said plainly when not.
CLI::Validator Pixels(double max) {
  return CLI::Validator(
      [max](std::string& text) -> std::string {
        double value = 0.0;
        const char* end = text.data() + text.size();
        const auto [ptr, ec] = std::from_chars(text.data(), end, value);
        if (text.empty() || ec != std::errc() || ptr != end || !(value >= 0.0) || !(value <= max)) {
          return "'" + text + "' is not a number of pixels from 0 to " +
                 std::to_string(static_cast<int>(max));
        }
        return {};
      },
      "PX");
}

// Upper limit for the options bound to int fields, so that a number the check accepts also fits
// the field.
constexpr std::uint64_t kIntMax = std::numeric_limits<int>::max();

// A path the user types: an empty one would name no file (a recording then went to ".part" in
// the working folder, a screenshot silently nowhere). A file to write must not be a folder,
// which would be found out only when the run is over.
CLI::Validator PathTo(bool file) {
  return CLI::Validator(
      [file](std::string& text) -> std::string {
        if (text.empty()) return file ? "a file name is needed" : "a folder name is needed";
        std::error_code ec;
        if (file && std::filesystem::is_directory(text, ec)) {
          return "'" + text + "' is a folder; a file name is needed";
        }
        return {};
      },
      file ? "FILE" : "DIR");
}

// What a command line that names no command we know is told: what it said, and what there is.
int NoSuchCommand(const CLI::App& root, int argc, char** argv) {
  if (argc > 1) {
    const std::string first = argv[1];
    std::cerr << "freezecatch: "
              << (first.rfind('-', 0) == 0 ? "unknown option '" : "unknown command '") << first
              << "'\n";
  } else {
    std::cerr << "freezecatch: A subcommand is required\n";
  }
  std::cerr << "The commands are:\n";
  for (const CLI::App* command : root.get_subcommands([](const CLI::App*) { return true; })) {
    std::cerr << "  " << std::left << std::setw(10) << command->get_name()
              << command->get_description() << "\n";
  }
  std::cerr << "freezecatch COMMAND --help tells more about each.\n";
  return kUsageError;
}

// A finished run has written what it keeps: Play returns once the preferences and logs are on
// disk. What is left is memory and mappings the system takes back at once, so the process ends
// without freeing its caches one by one. Sanitizer builds end as usual, for their leak check.
[[noreturn]] void EndRun(int code) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  std::exit(code);
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  std::exit(code);
#endif
#endif
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace

int main(int argc, char** argv) {
  // A write past a file size limit fails with EFBIG and is reported, instead of killing the
  // game in the middle of a line.
  engine::IgnoreFileSizeSignal();
  CLI::App root{"Freeze Catch: catch the ball before it reaches the goal."};
  root.require_subcommand(1);
  root.set_help_all_flag("--help-all", "Show the help of every command");

  app::PlayOptions play;
  CLI::App* playCmd =
      root.add_subcommand("play", "Play the game (a window when there is a display)");
  playCmd->add_flag("--headless", play.headless, "Run without a window");
  playCmd->add_option("--frames", play.frames, "Stop after this many frames")
      ->check(WholeNumber(1));
  playCmd->add_option("--seed", play.seed, "Seed of the game's randomness (repeatable runs)")
      ->check(WholeNumber(0));
  playCmd->add_option("--data-dir", play.dataDir, "Folder for preferences and logs")
      ->check(PathTo(false))
      ->default_str("$XDG_DATA_HOME/freezecatch");
  playCmd->add_option("--scene", play.scene, "Play this one scene file instead of the build list")
      ->check(CLI::ExistingFile);
  playCmd->add_flag("--fixed-step", play.fixedStep,
                    "Every frame lasts 1/60 s, for repeatable runs (headless runs always do)");
  playCmd->add_option("--screenshot", play.screenshot, "Write a PNG after the last frame")
      ->check(PathTo(true));
  playCmd->add_flag("--stats", play.stats,
                    "Print draw calls, state changes and uploaded bytes a frame (windowed)");
  CLI::Option* botFlag = playCmd->add_flag(
      "--bot", play.bot, "Let the bot play (in a window when there is a display, else headless)");
  playCmd->add_option("--levels", play.levels, "Levels the bot plays")
      ->check(WholeNumber(1, kIntMax))
      ->needs(botFlag);
  playCmd->add_option("--bot-lose-every", play.loseEvery, "The bot loses every K-th level")
      ->check(WholeNumber(0, kIntMax))
      ->needs(botFlag);
  playCmd
      ->add_option("--bot-noise", play.botNoise,
                   "The bot aims a hand off the ring by a normal error of PX pixels (seeded)")
      ->check(Pixels(1000.0))
      ->needs(botFlag);
  std::string moments;
  playCmd
      ->add_option("--screenshot-at", moments,
                   "While the bot plays, write a PNG at these moments of every level: "
                   "start,throw,freeze,green,catch,ragdoll,result")
      ->check(CLI::Validator(
          [&play](std::string& text) {
            return app::ParseBotMoments(text, play.screenshotAt).value_or(std::string());
          },
          "MOMENT,..."))
      ->needs(botFlag);
  playCmd->add_option("--screenshot-dir", play.screenshotDir, "Folder for the moments' PNGs")
      ->check(PathTo(false))
      ->capture_default_str()
      ->needs("--screenshot-at");

  app::RunTools tools;
  CLI::Option* recordOpt =
      playCmd
          ->add_option("--record", tools.record,
                       "Write the run's input to FILE (JSON lines) for --replay")
          ->check(PathTo(true));
  playCmd
      ->add_option("--replay", tools.replay,
                   "Play FILE, a recording, in a scratch data folder and check it ends the same")
      ->check(CLI::ExistingFile)
      ->excludes(recordOpt)
      ->excludes("--bot")
      ->excludes("--frames")
      ->excludes("--scene")
      ->excludes("--data-dir")
      ->excludes("--seed")
      ->excludes("--fixed-step");
  playCmd
      ->add_flag("--watch", tools.watch,
                 "Reload the scene when its file, or an asset it uses, changes on disk")
      ->excludes(recordOpt)
      ->excludes("--replay");

  std::vector<std::string> validateFiles;
  CLI::App* validateCmd =
      root.add_subcommand("validate", "Check scene files and report every problem");
  validateCmd->add_option("files", validateFiles, "Scene files")->required();

  app::AddSaveCommands(root);
  app::AddLevelsCommands(root);

  try {
    root.parse(argc, argv);
  } catch (const CLI::RuntimeError& e) {
    // A developer command that ran and failed has said why and chosen its status.
    return e.get_exit_code();
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() != 0 && root.get_subcommands().empty()) {
      return NoSuchCommand(root, argc, argv);
    }
    const int code = root.exit(e);
    return code == 0 ? 0 : kUsageError;  // help asked for, or a wrong command line
  }

  int code = 0;
  try {
    if (*playCmd) {
      // A run stopped by SIGTERM or SIGINT ends as one whose window was closed: its progress is
      // written and its scratch folder removed. The scratch folders of runs that were killed
      // outright are removed here, at the next start.
      engine::CatchStopSignals();
      engine::RemoveStaleScratchFolders();
      code = app::PlayWithTools(play, tools, std::cout);
    } else if (*validateCmd) {
      code = app::Validate(validateFiles, std::cout);
    }
  } catch (const std::exception& e) {
    std::cerr << "freezecatch: " << e.what() << "\n";
    code = 1;
  }
  if (const int signal = engine::StopSignal()) {
    std::cout.flush();
    std::cerr << "freezecatch: stopped by " << (signal == SIGTERM ? "SIGTERM" : "SIGINT") << "\n";
    code = 128 + signal;
  }
  if (*playCmd) EndRun(code);
  return code;
}
