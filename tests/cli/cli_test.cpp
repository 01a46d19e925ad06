#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/run_shell.h"
#include "tests/support/scene_fixture.h"

namespace {

using Result = test::ShellResult;

// Runs the game's executable with arguments (quoted for the test's own shell only), or, with
// `ownCommand` false, a shell command line that starts it itself; stderr is merged in unless
// the command line redirects it.
Result Freezecatch(const std::string& args, bool ownCommand = true) {
  return test::RunShell(ownCommand ? std::string(FREEZECATCH_BIN) + " " + args : args);
}

// Runs that start the window system: its libraries (libdbus, Mesa) keep allocations to the end of
// the process, which are not ours for a leak check to report (the sanitizer builds only).
constexpr const char* kNoLeakCheck = " ASAN_OPTIONS=detect_leaks=0 ";

std::size_t CountLines(const std::string& text, const std::string& prefix) {
  std::size_t n = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) n += line.rfind(prefix, 0) == 0;
  return n;
}

TEST(Validate, PrintsOnePreciseErrorPerBrokenFile) {
  test::TempDir dir;
  const std::vector<std::pair<std::string, std::string>> files = {
      {"malformed.json", "{\"objects\": [\n  {\"name\": \"A\"\n]}"},
      {"unknown_type.json",
       R"({"objects": [{"name": "A", "components": [{"type": "NoSuchThing"}]}]})"},
      {"wrong_value.json", R"({"objects": [{"name": "A", "active": "yes"}]})"},
      {"unresolved.json",
       R"({"objects": [{"name": "A", "children": [{"name": "B", "prefab": "missing_prefab.json"}]}]})"},
      {"not_an_object.json", R"([1, 2, 3])"},
  };
  std::string args = "validate";
  for (const auto& [name, text] : files) args.append(" ").append(dir.Write(name, text).string());
  const Result r = Freezecatch(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(CountLines(r.output, "error: "), files.size()) << r.output;
  EXPECT_NE(r.output.find("malformed.json:3:1: malformed JSON"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("unknown_type.json: /A: unknown component type 'NoSuchThing'"),
            std::string::npos);
  EXPECT_NE(r.output.find("wrong_value.json: /A: active: expected a boolean, got a string \"yes\""),
            std::string::npos);
  EXPECT_NE(r.output.find("missing_prefab.json: cannot read the file"), std::string::npos);
  EXPECT_NE(r.output.find("5 file(s): 5 error(s)"), std::string::npos);
}

TEST(Validate, TheGameScenesAreClean) {
  const std::string scenes = std::string(FC_ASSETS_DIR) + "/scenes";
  std::string args = "validate";
  for (const auto& entry : std::filesystem::directory_iterator(scenes)) {
    if (entry.path().extension() == ".json" && entry.path().filename() != "build.json") {
      args.append(" ").append(entry.path().string());
    }
  }
  const Result r = Freezecatch(args);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(CountLines(r.output, "error: "), 0u) << r.output;
}

// Every wrong command line, whatever the command, ends with status 2.
TEST(CommandLine, WrongArgumentsGetAClearMessageAndStatusTwo) {
  struct Case {
    std::string args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"play --frames zero", "--frames: 'zero' is not a whole number of at least 1"},
      {"play --frames 0", "--frames: '0' is not a whole number of at least 1"},
      {"play --scene /no/such/scene.json", "File does not exist: /no/such/scene.json"},
      {"play --unknown", "--unknown"},
      {"play --seed -1", "--seed: '-1' is not a whole number of at least 0"},
      {"play --seed 18446744073709551616",
       "--seed: '18446744073709551616' is more than 18446744073709551615"},
      {"play --seed 12abc", "--seed: '12abc' is not a whole number"},
      {"play --levels 3", "--levels requires --bot"},
      {"play --bot-lose-every 2", "--bot-lose-every requires --bot"},
      {"play --bot --levels 2147483648", "'2147483648' is more than 2147483647"},
      {"play --bot-noise 10", "--bot-noise requires --bot"},
      {"play --bot --bot-noise -3", "'-3' is not a number of pixels from 0 to 1000"},
      {"play --bot --bot-noise 5px", "'5px' is not a number of pixels from 0 to 1000"},
      {"play --bot --bot-noise nan", "'nan' is not a number of pixels from 0 to 1000"},
      {"validate", "files is required"},
      {"save", "A subcommand is required"},
      {"save set", "FILE is required"},
      {"save set x.bin --int 7", "expected ID=VALUE"},
      {"", "A subcommand is required"},
  };
  for (const Case& c : cases) {
    const Result r = Freezecatch(c.args);
    EXPECT_EQ(r.status, 2) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
  }
  EXPECT_EQ(Freezecatch("--help").status, 0);
}

// A person's data folder (XDG_DATA_HOME) with progress in it, no display, and a TMPDIR of its
// own so that what a run leaves behind there can be seen.
class DataFolderTest : public ::testing::Test {
 protected:
  DataFolderTest() { dir_.Write("xdg/freezecatch/prefs.json", kProgress); }
  Result Run(const std::string& args) {
    std::filesystem::create_directories(dir_.path() / "tmp");
    return Freezecatch(
        "env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME=" + (dir_.path() / "xdg").string() +
            " TMPDIR=" + (dir_.path() / "tmp").string() + " " + FREEZECATCH_BIN + " " + args,
        false);
  }
  std::string RealPrefs() const {
    return test::ReadFile(dir_.path() / "xdg/freezecatch/prefs.json");
  }
  bool NothingLeftInTmp() const { return std::filesystem::is_empty(dir_.path() / "tmp"); }

  static constexpr const char* kProgress = "{\"CurrentScene\": 3, \"PlayerMoney\": 77}\n";
  test::TempDir dir_;
};

// Trying one scene, or letting the bot play, must not move a player's stored level: those runs
// keep their progress in a scratch folder that is gone when they end.
TEST_F(DataFolderTest, OneSceneRunsAndBotRunsLeaveTheRealProgressAlone) {
  const std::string firstScene = std::string(FC_ASSETS_DIR) + "/scenes/first.json";
  ASSERT_TRUE(std::filesystem::exists(firstScene));
  const std::string runs[] = {
      "play --bot --levels 2",
      "play --bot --levels 1 --bot-lose-every 1",
      "play --scene " + firstScene + " --headless --frames 30",
      "play --scene " + std::string(FC_ASSETS_DIR) + "/scenes/level_1.json --headless --frames 30",
      "play",  // without a display the bot plays
  };
  for (const std::string& args : runs) {
    const Result r = Run(args);
    EXPECT_EQ(r.status, 0) << args << "\n" << r.output;
    EXPECT_NE(r.output.find("scratch folder"), std::string::npos) << args << "\n" << r.output;
    EXPECT_EQ(RealPrefs(), kProgress) << args;
    EXPECT_TRUE(NothingLeftInTmp()) << args;
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path() / "xdg/freezecatch"),
                          std::filesystem::directory_iterator()),
            1);

  // Named on the command line, the folder is the run's to write.
  const auto kept = dir_.path() / "kept";
  const Result r = Run("play --bot --levels 1 --data-dir " + kept.string());
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("scratch folder"), std::string::npos) << r.output;
  EXPECT_NE(test::ReadFile(kept / "prefs.json").find("\"CurrentScene\": 2"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(kept / "events.jsonl"));
}

TEST_F(DataFolderTest, ARunWhosePreferencesCouldNotBeWrittenFails) {
  const auto blocked = dir_.path() / "blocked";
  std::filesystem::create_directories(blocked / "prefs.json");
  const Result r = Run("play --bot --levels 1 --data-dir " + blocked.string());
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("prefs.json: is a folder"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("the preferences were not saved: cannot save preferences: cannot "
                          "replace '" +
                          (blocked / "prefs.json").string() + "': Is a directory"),
            std::string::npos)
      << r.output;
}

// A DISPLAY left over from a closed session: one line of ours names it, nothing else is said.
TEST(CommandLine, AStaleDisplayIsNamedInOneLineOfOurOwn) {
  test::TempDir data;
  const Result r =
      Freezecatch("{ env -u WAYLAND_DISPLAY DISPLAY=:97" + std::string(kNoLeakCheck) +
                      std::string(FREEZECATCH_BIN) + " play --frames 5 --data-dir " +
                      data.path().string() + " 2>" + (data.path() / "stderr.txt").string() + "; }",
                  false);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.rfind("The display DISPLAY=:97 cannot be opened: running headless.\n", 0), 0u)
      << r.output;
  EXPECT_EQ(test::ReadFile(data.path() / "stderr.txt"), "");
}

// The screenshot is replaced atomically under a name of its own: a planted FILE.tmp link does
// not send the picture (or anything) to the link's target.
TEST(CommandLine, AScreenshotNeverWritesThroughAPlantedTemporaryName) {
  test::TempDir dir;
  const auto victim = dir.Write("victim.txt", "keep me");
  const auto shot = dir.path() / "shot.png";
  std::filesystem::create_symlink(victim, dir.path() / "shot.png.tmp");
  const Result r = Freezecatch("env -u DISPLAY -u WAYLAND_DISPLAY" + std::string(kNoLeakCheck) +
                                   FREEZECATCH_BIN + " play --screenshot " + shot.string() +
                                   " --frames 2 --data-dir " + (dir.path() / "data").string(),
                               false);
  EXPECT_EQ(test::ReadFile(victim), "keep me");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(test::ReadFile(shot).substr(1, 3), "PNG");

  const auto nowhere = dir.path() / "missing" / "shot.png";
  const Result failed =
      Freezecatch("env -u DISPLAY -u WAYLAND_DISPLAY" + std::string(kNoLeakCheck) +
                      FREEZECATCH_BIN + " play --screenshot " + nowhere.string() +
                      " --frames 2 --data-dir " + (dir.path() / "data").string(),
                  false);
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.output.find(nowhere.string()), std::string::npos) << failed.output;
  EXPECT_NE(failed.output.find("No such file or directory"), std::string::npos) << failed.output;
}

TEST(CommandLine, PlaysTheFirstSceneHeadless) {
  test::TempDir data;
  const Result r =
      Freezecatch("play --headless --fixed-step --frames 30 --data-dir " + data.path().string());
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("headless"), std::string::npos) << r.output;
}

}  // namespace
