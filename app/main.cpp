// freezecatch: the game (windowed or headless) and the developer commands.
#include <CLI/CLI.hpp>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

#include "app/game_setup.h"
#include "app/save_cli.h"
#include "engine/core/log.h"

namespace {

// A count the user types: a whole number of at least `min`, said plainly when it is not.
CLI::Validator WholeNumber(long long min) {
  return CLI::Validator(
      [min](std::string& text) -> std::string {
        std::size_t used = 0;
        long long value = 0;
        try {
          value = std::stoll(text, &used);
        } catch (const std::exception&) {
          used = 0;
        }
        if (used == 0 || used != text.size() || value < min) {
          return "'" + text + "' is not a whole number of at least " + std::to_string(min);
        }
        return {};
      },
      min > 0 ? "POSITIVE" : "NON-NEGATIVE");
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App root{"Freeze Catch: catch the ball before it reaches the goal."};
  root.require_subcommand(1);
  root.set_help_all_flag("--help-all", "Show the help of every command");

  app::PlayOptions play;
  CLI::App* playCmd =
      root.add_subcommand("play", "Play the game (a window when there is a display)");
  playCmd->add_flag("--headless", play.headless, "Run without a window");
  playCmd->add_option("--frames", play.frames, "Stop after this many frames")
      ->check(WholeNumber(1));
  playCmd->add_option("--seed", play.seed, "Seed of the game's randomness (repeatable runs)");
  playCmd->add_option("--data-dir", play.dataDir, "Folder for preferences and logs")
      ->default_str("$XDG_DATA_HOME/freezecatch");
  playCmd->add_option("--scene", play.scene, "Play this one scene file instead of the build list")
      ->check(CLI::ExistingFile);
  playCmd->add_flag("--fixed-step", play.fixedStep,
                    "Every frame lasts 1/60 s, for repeatable runs (headless runs always do)");
  playCmd->add_option("--screenshot", play.screenshot, "Write a PNG after the last frame");
  playCmd->add_flag("--bot", play.bot, "Let the bot play (headless by default)");
  playCmd->add_option("--levels", play.levels, "Levels the bot plays")->check(WholeNumber(1));
  playCmd->add_option("--bot-lose-every", play.loseEvery, "The bot loses every K-th level")
      ->check(WholeNumber(0));

  std::vector<std::string> validateFiles;
  CLI::App* validateCmd =
      root.add_subcommand("validate", "Check scene files and report every problem");
  validateCmd->add_option("files", validateFiles, "Scene files")->required();

  app::AddSaveCommands(root);

  try {
    root.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return root.exit(e);
  }

  try {
    if (*playCmd) return app::Play(play, std::cout);
    if (*validateCmd) return app::Validate(validateFiles, std::cout);
  } catch (const std::exception& e) {
    std::cerr << "freezecatch: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
