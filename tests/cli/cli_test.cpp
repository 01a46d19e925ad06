#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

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

// `validate assets/scenes/*.json`, build list included, from a folder that holds files of the
// same names as the shipped ones: they are not taken, and every scene is clean.
TEST(Validate, TheGameScenesAreCleanFromAnyFolder) {
  test::TempDir elsewhere;
  elsewhere.Write("timelines/appear.json", "{");
  elsewhere.Write("prefabs/enemy.json", "{");
  const std::string scenes = std::string(FC_ASSETS_DIR) + "/scenes";
  std::string args = "cd " + elsewhere.path().string() + " && " + FREEZECATCH_BIN + " validate";
  for (const auto& entry : std::filesystem::directory_iterator(scenes)) {
    if (entry.path().extension() == ".json") args.append(" ").append(entry.path().string());
  }
  const Result r = Freezecatch(args, false);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(CountLines(r.output, "error: "), 0u) << r.output;
  EXPECT_EQ(CountLines(r.output, "warning: "), 0u) << r.output;
  EXPECT_NE(r.output.find("build.json ("), std::string::npos) << r.output;
}

// A build list is checked for what it lists: a name that is not there is an error naming it.
TEST(Validate, ABuildListNamesTheSceneItLacks) {
  test::TempDir dir;
  dir.Write("scenes/here.json", R"({"objects": [{"name": "A"}]})");
  const auto list = dir.Write("scenes/build.json", R"({"scenes": ["here.json", "gone.json"]})");
  const Result r = Freezecatch("validate " + list.string());
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("build.json: lists 'gone.json', which is not there"), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("ok: " + (dir.path() / "scenes" / "here.json").string()),
            std::string::npos)
      << r.output;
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
      {"play --record ''", "--record: a file name is needed"},
      {"play --record /tmp", "--record: '/tmp' is a folder; a file name is needed"},
      {"play --screenshot ''", "--screenshot: a file name is needed"},
      {"play --screenshot /", "--screenshot: '/' is a folder; a file name is needed"},
      {"play --data-dir ''", "--data-dir: a folder name is needed"},
      {"play --bot --screenshot-at start --screenshot-dir ''",
       "--screenshot-dir: a folder name is needed"},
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

// A command line whose first word is no command says which word it did not know, and lists the
// commands there are.
TEST(CommandLine, AnUnknownCommandIsNamedWithTheCommandsThereAre) {
  const struct {
    const char* args;
    const char* message;
  } cases[] = {
      {"frobnicate", "freezecatch: unknown command 'frobnicate'\n"},
      {"--bogus", "freezecatch: unknown option '--bogus'\n"},
      {"", "freezecatch: A subcommand is required\n"},
  };
  for (const auto& c : cases) {
    const Result r = Freezecatch(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(r.output.rfind(c.message, 0), 0u) << r.output;
    for (const char* command : {"\n  play ", "\n  validate ", "\n  save "}) {
      EXPECT_NE(r.output.find(command), std::string::npos) << c.args << "\n" << r.output;
    }
  }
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

  // A level played alone is level 1 of a build of one, in its events too.
  const auto events = dir_.path() / "events";
  const Result lost =
      Run("play --bot --levels 1 --bot-lose-every 1 --scene " + std::string(FC_ASSETS_DIR) +
          "/scenes/beach.json --data-dir " + events.string());
  ASSERT_EQ(lost.status, 0) << lost.output;
  const std::string logged = test::ReadFile(events / "events.jsonl");
  EXPECT_NE(logged.find(R"({"event":"level_restart","value":1.0,"params":{"level":1})"),
            std::string::npos)
      << logged;
  EXPECT_EQ(logged.find(R"("level":0)"), std::string::npos) << logged;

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

// The game started in the background with its output in a file, and without a display.
class Background {
 public:
  Background(const std::vector<std::string>& args, const std::filesystem::path& output,
             const std::vector<std::string>& env = {}) {
    std::vector<std::string> environment = env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      bool replaced = name == "DISPLAY" || name == "WAYLAND_DISPLAY";
      for (const auto& mine : env) replaced = replaced || mine.rfind(name + "=", 0) == 0;
      if (!replaced) environment.push_back(entry);
    }
    std::vector<std::string> argv = {FREEZECATCH_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv, cenv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (auto& e : environment) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&pid_, FREEZECATCH_BIN, &actions, nullptr, cargv.data(), cenv.data()) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Background() {
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
  }
  pid_t pid() const { return pid_; }
  // The raw wait status.
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    waited_ = true;
    return status;
  }

 private:
  pid_t pid_ = -1;
  bool waited_ = false;
};

// Polls until the condition holds; the limit only keeps a broken build from hanging.
bool Eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::size_t Count(const std::string& text, const std::string& word) {
  std::size_t n = 0;
  for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

// SIGTERM and SIGINT end a run as closing its window does: its progress is on disk (every level
// finish the analytics log holds is counted in prefs.json), its scratch folder is gone, and it
// exits with 128 + the signal.
TEST(Signals, StopARunWithItsProgressWrittenAndItsScratchFolderRemoved) {
  const struct {
    int signal;
    const char* name;
    bool scratch;
  } cases[] = {{SIGTERM, "SIGTERM", false}, {SIGINT, "SIGINT", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    std::filesystem::create_directories(dir.path() / "tmp");
    const auto data = dir.path() / "data";
    std::vector<std::string> args = {"play", "--bot", "--levels", "100000", "--seed", "1"};
    if (!c.scratch) args.insert(args.end(), {"--data-dir", data.string()});
    const auto output = dir.path() / "output.txt";
    Background run(args, output, {"TMPDIR=" + (dir.path() / "tmp").string()});
    ASSERT_GT(run.pid(), 0);
    ASSERT_TRUE(Eventually([&] { return Count(test::ReadFile(output), " won ") >= 1; }));
    ASSERT_EQ(::kill(run.pid(), c.signal), 0);
    const int status = run.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal);
    const std::string said = test::ReadFile(output);
    EXPECT_NE(said.find(std::string("freezecatch: stopped by ") + c.name), std::string::npos)
        << said;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "tmp"));
    if (!c.scratch) {
      const std::string prefs = test::ReadFile(data / "prefs.json");
      const std::size_t finished = Count(test::ReadFile(data / "events.jsonl"), "level_finish");
      EXPECT_NE(prefs.find("\"TotalFinishedScenes\": " + std::to_string(finished + 1)),
                std::string::npos)
          << prefs << finished;
    }
  }
}

// A replay stopped by a signal says where it was stopped, not that it parted from the recording.
TEST(Signals, AStoppedReplaySaysWhereItWasStopped) {
  test::TempDir dir;
  const auto tmp = dir.path() / "tmp";
  std::filesystem::create_directories(tmp);
  const auto recording = dir.path() / "long.rec";
  const Result recorded =
      Freezecatch("play --bot --levels 40 --seed 5 --record " + recording.string() +
                  " --data-dir " + (dir.path() / "data").string());
  ASSERT_EQ(recorded.status, 0) << recorded.output;
  const auto output = dir.path() / "replay.txt";
  Background replay({"play", "--replay", recording.string()}, output, {"TMPDIR=" + tmp.string()});
  ASSERT_GT(replay.pid(), 0);
  // Its scratch folder is made once the stop signals are caught.
  ASSERT_TRUE(Eventually([&] { return !std::filesystem::is_empty(tmp); }));
  ASSERT_EQ(::kill(replay.pid(), SIGTERM), 0);
  const int status = replay.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  const std::string said = test::ReadFile(output);
  EXPECT_NE(said.find("the replay was stopped at frame "), std::string::npos) << said;
  EXPECT_EQ(said.find("parted"), std::string::npos) << said;
}

// The scratch folders of runs that were killed outright are removed at the next start; a folder a
// live run holds, a link, and names of another pattern are left alone.
TEST(Signals, ScratchFoldersOfKilledRunsAreRemovedAtTheNextStart) {
  test::TempDir dir;
  const auto tmp = dir.path() / "tmp";
  std::filesystem::create_directories(tmp);
  const std::vector<std::string> env = {"TMPDIR=" + tmp.string()};
  Background live({"play", "--bot", "--levels", "100000", "--seed", "1"}, dir.path() / "live.txt",
                  env);
  ASSERT_GT(live.pid(), 0);
  ASSERT_TRUE(Eventually(
      [&] { return test::ReadFile(dir.path() / "live.txt").find(" won ") != std::string::npos; }));
  const auto names = [&] {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(tmp)) {
      found.push_back(e.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  };
  const std::vector<std::string> held = names();
  ASSERT_EQ(held.size(), 1u);

  // As killed runs leave them; an unmarked one is an older build's, which may still be running.
  dir.Write("tmp/freezecatch-Dead01/prefs.json", "{}");
  dir.Write("tmp/freezecatch-Dead01/.freezecatch-scratch", "");
  dir.Write("tmp/freezecatch-dead02/events.jsonl", "{}\n");
  dir.Write("tmp/freezecatch-dead02/.freezecatch-scratch", "");
  dir.Write("tmp/freezecatch-Old001/prefs.json", "{}");
  dir.Write("tmp/freezecatch-toolong/keep", "");
  dir.Write("tmp/other-Abc123/keep", "");
  dir.Write("elsewhere/keep", "");
  dir.Write("elsewhere/.freezecatch-scratch", "");
  std::filesystem::create_directory_symlink(dir.path() / "elsewhere", tmp / "freezecatch-Link01");
  Background next(
      {"play", "--headless", "--frames", "5", "--data-dir", (dir.path() / "data").string()},
      dir.path() / "next.txt", env);
  const int status = next.Wait();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << test::ReadFile(dir.path() / "next.txt");
  std::vector<std::string> kept = {held[0], "freezecatch-Link01", "freezecatch-Old001",
                                   "freezecatch-toolong", "other-Abc123"};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(names(), kept);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "elsewhere/keep"));

  ::kill(live.pid(), SIGTERM);
  EXPECT_TRUE(WIFEXITED(live.Wait()));
}

// Under a file size limit the game is not killed in the middle of a line: the writes that do
// not fit fail, are reported, and every line of the log is whole.
TEST(Signals, AFileSizeLimitFailsWritesInsteadOfKillingTheGame) {
  test::TempDir dir;
  const auto data = dir.path() / "data";
  const Result r = Freezecatch("prlimit --fsize=1000 " + std::string(FREEZECATCH_BIN) +
                                   " play --bot --levels 4 --data-dir " + data.string(),
                               false);
  ASSERT_NE(r.status, -1) << r.output;
  EXPECT_NE(r.output.find("could not record to events.jsonl"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("File too large"), std::string::npos) << r.output;
  const std::string events = test::ReadFile(data / "events.jsonl");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), '\n');
  std::istringstream lines(events);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_EQ(line.front(), '{') << line;
    EXPECT_EQ(line.back(), '}') << line;
  }
}

// A scene tried without a display plays a few seconds off screen and leaves its picture; with
// --headless it plays without one. Neither lets the bot try a sample as a level.
TEST(CommandLine, ASceneWithoutADisplayPlaysAFewSecondsAndLeavesItsPicture) {
  test::TempDir dir;
  const std::string scene = std::string(FC_ASSETS_DIR) + "/samples/money.json";
  const Result shown =
      Freezecatch("cd " + dir.path().string() + " && env -u DISPLAY -u WAYLAND_DISPLAY" +
                      kNoLeakCheck + FREEZECATCH_BIN + " play --scene " + scene,
                  false);
  EXPECT_EQ(shown.status, 0) << shown.output;
  EXPECT_NE(
      shown.output.find("off screen for 3 seconds; its last frame goes to screenshots/money.png"),
      std::string::npos)
      << shown.output;
  EXPECT_EQ(test::ReadFile(dir.path() / "screenshots/money.png").substr(1, 3), "PNG");

  const Result headless = Freezecatch("play --headless --scene " + scene);
  EXPECT_EQ(headless.status, 0) << headless.output;
  EXPECT_NE(headless.output.find("headless for 3 seconds"), std::string::npos) << headless.output;
  // The bot's own lines begin "bot:"; the scene's path may hold the word anywhere.
  EXPECT_EQ(headless.output.find("bot:"), std::string::npos) << headless.output;
}

}  // namespace
