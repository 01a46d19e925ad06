// Recordings through the game's own command line: a bot run recorded and replayed, a level edited
// after the recording, recordings damaged in the ways files get damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_shell.h"
#include "tests/support/scene_fixture.h"

// The sanitizers' runtimes map far more memory than a data limit for the game itself allows.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define FC_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define FC_SANITIZED 1
#endif
#endif
#ifndef FC_SANITIZED
// Defined as 0 in an ordinary build, so the plain `if (FC_SANITIZED)` in the endless-line test
// compiles everywhere.
#define FC_SANITIZED 0
#endif

namespace {

using nlohmann::json;

using Result = test::ShellResult;

// The game's executable with `args`, stderr merged in; `env` goes before the command.
Result Freezecatch(const std::string& args, const std::string& env = "") {
  // What stands before the executable may be a variable assignment (FREEZECATCH_ASSETS=...) or a
  // command that launches it (prlimit --data=...); both work because the shell reads them first.
  return test::RunShell(env + " " + FREEZECATCH_BIN + " " + args);
}

// A file that cannot be opened gives an empty vector, so callers that take front() or back() need
// a file known to hold a line. A last line without a newline is still returned.
std::vector<std::string> Lines(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every line gets a newline, the last one too; an empty vector leaves an empty file, which the
// "empty" damage case relies on.
void WriteLines(const std::filesystem::path& file, const std::vector<std::string>& lines) {
  std::ofstream out(file, std::ios::trunc);
  for (const auto& line : lines) out << line << "\n";
}

// One bot run of four levels (the second and fourth lost), recorded once for every test here.
class Replay : public ::testing::Test {
 protected:
  // GoogleTest calls this once before the suite's first test. The run's data directory and
  // recording are then shared, so tests only read them and write their altered copies to scratch_.
  static void SetUpTestSuite() {
    // Has to come before the command is built: recording() and the data path both go through dir_.
    dir_ = new test::TempDir();
    const Result run =
        Freezecatch("play --bot --levels 4 --bot-lose-every 2 --seed 11 --data-dir " +
                    (dir_->path() / "data").string() + " --record " + recording().string());
    ASSERT_EQ(run.status, 0) << run.output;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::filesystem::path recording() { return dir_->path() / "run.rec"; }
  static std::filesystem::path data() { return dir_->path() / "data"; }
  // In a finished recording the last line is the one holding "end". The file must have at least
  // one line, and a malformed one makes the parse throw.
  static json LastLine(const std::filesystem::path& file) {
    return json::parse(Lines(file).back());
  }

  static test::TempDir* dir_;
  // Fresh for each test, since GoogleTest builds a new fixture object every time, unlike the
  // static dir_.
  test::TempDir scratch_;
};

test::TempDir* Replay::dir_ = nullptr;

TEST_F(Replay, ABotRunReplaysToTheSameFilesAndOutcomes) {
  // What the recording says the run ended with is what the run left on disk.
  const json end = LastLine(recording())["end"];
  std::ifstream prefs(data() / "prefs.json");
  EXPECT_EQ(end["prefs"], json::parse(prefs));
  const auto events = Lines(data() / "events.jsonl");
  // Fatal on a mismatch, because the loop below indexes end["events"] by the log's line numbers.
  ASSERT_EQ(end["events"].size(), events.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    json event = json::parse(events[i]);
    // The recorded events carry no time, so it is dropped from the logged one before the two are
    // compared.
    event.erase("time");
    // The recording keeps each event as a string of JSON text; parsing both sides makes key order
    // and spacing irrelevant.
    EXPECT_EQ(json::parse(end["events"][i].get<std::string>()), event) << "event " << i;
  }
  std::size_t finished = 0;
  // Adds 1 for each line that has the quoted name. Of four levels with every second one lost,
  // levels 1 and 3 are won, which gives 2.
  for (const auto& line : events) finished += line.find("\"level_finish\"") != std::string::npos;
  EXPECT_EQ(finished, 2u) << "two levels won";

  const Result replay = Freezecatch("play --replay " + recording().string() + " --headless");
  EXPECT_EQ(replay.status, 0) << replay.output;
  EXPECT_NE(replay.output.find("as recorded: the same prefs.json, " +
                               std::to_string(events.size()) + " events"),
            std::string::npos)
      << replay.output;
}

// Only the end line is altered; the frames and digests before it stay as recorded. The replay
// therefore plays through and parts from the recording at the final comparison, with exit status
// 1.
TEST_F(Replay, AReplayThatEndsDifferentlySaysWhatDiffers) {
  struct Case {
    const char* name;
    void (*tamper)(json& end);
    const char* message;
  };
  const Case cases[] = {
      {"prefs", [](json& end) { end["prefs"]["PlayerMoney"] = 999; }, "prefs.json: PlayerMoney is"},
      {"outcome",
       [](json& end) {
         for (auto& e : end["events"]) {
           std::string text = e.get<std::string>();
           if (const auto at = text.find("level_finish"); at != std::string::npos) {
             // 12 is the length of "level_finish", and "level_failed" is just as long, so the
             // event's text stays valid JSON. Returning here changes the first won level alone.
             e = text.replace(at, 12, "level_failed");
             return;
           }
         }
       },
       "level outcome"},
  };
  for (const auto& c : cases) {
    auto lines = Lines(recording());
    json last = json::parse(lines.back());
    c.tamper(last["end"]);
    lines.back() = last.dump();
    const auto file = scratch_.path() / (std::string(c.name) + ".rec");
    WriteLines(file, lines);
    const Result replay = Freezecatch("play --replay " + file.string() + " --headless");
    EXPECT_EQ(replay.status, 1) << c.name << "\n" << replay.output;
    EXPECT_NE(replay.output.find(std::string("parted from the recording: ") + c.message),
              std::string::npos)
        << c.name << "\n"
        << replay.output;
  }
}

TEST_F(Replay, AnEditedLevelStopsTheReplayAtThatLevelsStart) {
  const auto assets = scratch_.path() / "assets";
  std::filesystem::copy(FC_ASSETS_DIR, assets, std::filesystem::copy_options::recursive);
  // Moves the first object of the second level the bot played.
  const std::string name = json::parse(Lines(recording()).front())["build"][2];
  // The warning names the scene by its path in the build list, the message about the difference by
  // its bare file name, so both forms are kept.
  const std::string file = std::filesystem::path(name).filename().string();
  json scene = json::parse(std::ifstream(assets / name));
  scene["objects"][0]["transform"]["position"] = {9.5, 9.5, 9.5};
  // The temporary stream closes at the end of this statement, so the edited scene is on disk
  // before the replay reads it.
  std::ofstream(assets / name, std::ios::trunc) << scene.dump(1);

  std::uint64_t levelStart = 0;
  std::string moved;
  for (const auto& line : Lines(recording())) {
    const json j = json::parse(line);
    // Index 2 is the same build slot the edited scene was taken from. Its first digest gives the
    // frame and the node that the replay's message must name.
    if (!j.contains("digest") || j["digest"]["index"] != 2) continue;
    levelStart = j["digest"]["f"];
    moved = j["digest"]["objects"][0][0];
    break;
  }
  // Stays 0 if no digest of that slot was found, and then the message expected below would be
  // meaningless.
  ASSERT_GT(levelStart, 0u);

  // The replay reads the edited copy of the assets through the environment variable; the real
  // assets are left alone. The changed file alone brings only a warning, and the replay goes on
  // until the level's start differs.
  const Result replay = Freezecatch("play --replay " + recording().string() + " --headless",
                                    "FREEZECATCH_ASSETS=" + assets.string());
  EXPECT_EQ(replay.status, 1) << replay.output;
  EXPECT_NE(replay.output.find("warning: " + name + " has changed since the recording"),
            std::string::npos)
      << replay.output;
  EXPECT_NE(replay.output.find("parted from the recording: frame " + std::to_string(levelStart) +
                               ", scene " + file + ": node " + moved + " position differs"),
            std::string::npos)
      << replay.output;
}

// A recording the game could not finish (it crashed or was killed, and left NAME.part, its last
// line torn) replays to its last whole line, checking each level's start on the way, and says
// that and where it ends.
TEST_F(Replay, ARecordingCutShortReplaysToWhereItEnds) {
  const auto good = Lines(recording());
  std::size_t keep = 0;
  std::uint64_t lastFrame = 0;
  std::size_t digests = 0;
  // Starts at 1 to pass over the header line, and stops once the third digest is in.
  for (std::size_t i = 1; i < good.size() && digests < 3; ++i) {
    const json line = json::parse(good[i]);
    if (line.contains("digest")) ++digests;
    // A digest line holds its frame inside "digest", a frame line at the top level. Any other line
    // counts as 0 and leaves the maximum as it is.
    const std::uint64_t frame = line.contains("digest") ? line["digest"]["f"].get<std::uint64_t>()
                                                        : line.value("f", std::uint64_t{0});
    lastFrame = std::max(lastFrame, frame);
    keep = i + 1;
  }
  ASSERT_EQ(digests, 3u);
  const auto file = scratch_.path() / "run.rec.part";
  {
    std::ofstream out(file, std::ios::trunc);
    for (std::size_t i = 0; i < keep; ++i) out << good[i] << "\n";
    out << good[keep].substr(0, good[keep].size() / 2);  // the line the crash tore
  }
  const Result replay = Freezecatch("play --replay " + file.string() + " --headless");
  // A recording cut short is reported but is no failure, so the status is 0.
  EXPECT_EQ(replay.status, 0) << replay.output;
  EXPECT_NE(replay.output.find("the recording ends early: " + file.string() +
                               " was cut short after its line " + std::to_string(keep) +
                               ", before its end line. Replayed its " + std::to_string(lastFrame) +
                               " frames and 3 level starts"),
            std::string::npos)
      << replay.output;
}

// With events.jsonl close to its size limit the log rotates during the run: the recording keeps
// the events the run sent, not the lines the new file happens to hold, and replays as recorded.
TEST_F(Replay, ARunAcrossALogRotationKeepsItsEvents) {
  const auto data = scratch_.path() / "data";
  std::filesystem::create_directories(data);
  {
    std::ofstream events(data / "events.jsonl");
    const std::string line = "{\"event\":\"older run\"}";
    // The filler line is 21 characters and a newline, 22 bytes. The loop writes 190641 of them,
    // 4194102 bytes, which is 202 short of 4 MB (4194304), so the run's own events push the log
    // over.
    for (std::size_t size = 0; size + line.size() + 1 < (4u << 20) - 200; size += line.size() + 1) {
      events << line << "\n";
    }
  }
  const auto file = scratch_.path() / "rotated.rec";
  const Result run = Freezecatch("play --bot --levels 1 --seed 3 --data-dir " + data.string() +
                                 " --record " + file.string());
  ASSERT_EQ(run.status, 0) << run.output;
  // Shows that the log did rotate; without that the counts below would prove nothing.
  ASSERT_TRUE(std::filesystem::exists(data / "events.jsonl.1"));
  const json end = LastLine(file)["end"];
  std::size_t sent = 0;
  for (const auto& name : {"events.jsonl.1", "events.jsonl"}) {
    // Counts the run's own events across both files by leaving out the filler, since the rotation
    // may split them.
    for (const auto& line : Lines(data / name)) sent += line.find("older run") == std::string::npos;
  }
  EXPECT_GT(sent, 0u);
  EXPECT_EQ(end["events"].size(), sent);
  const Result replay = Freezecatch("play --replay " + file.string() + " --headless");
  EXPECT_EQ(replay.status, 0) << replay.output;
}

// A line without an end is read no further than the longest a recording writes: a 64 MB line is
// refused, with its place, by a game given 60 MB of memory for its data.
TEST_F(Replay, AnEndlessLineIsRefusedWithoutReadingItWhole) {
  if (FC_SANITIZED) GTEST_SKIP() << "the sanitizers' runtimes need more than the limit";
  const auto file = scratch_.path() / "endless_line.rec";
  {
    std::ofstream out(file, std::ios::binary);
    out << Lines(recording()).front() << "\n" << std::string(64u << 20, ' ');
  }
  // The limit of 60 MB is below the line's 64 MB, so a game that held the whole line in memory
  // could not get as far as the message expected here.
  const Result replay = Freezecatch("play --replay " + file.string() + " --headless",
                                    "prlimit --data=" + std::to_string(60u << 20));
  EXPECT_EQ(replay.status, 1) << replay.output;
  EXPECT_NE(replay.output.find(file.string() +
                               ":2: a line longer than any recording writes (more than 16 MB)"),
            std::string::npos)
      << replay.output;
}

TEST_F(Replay, ADamagedOrForeignRecordingIsAnErrorNamingItsLine) {
  const auto good = Lines(recording());
  ASSERT_GT(good.size(), 5u);
  const std::size_t n = good.size();
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::string place;  // ":LINE", or ":LINE:COLUMN" where the column matters
    const char* message;
  };
  // Copies the good recording and replaces one line. The index counts from 0 while the expected
  // places count from 1: with(2, ...) is reported at ":3", with(n - 1, ...) at line n.
  auto with = [&](std::size_t index, std::string line) {
    auto lines = good;
    lines[index] = std::move(line);
    return lines;
  };
  json version = json::parse(good[0]);
  version["version"] = 99;
  json outside = json::parse(good[0]);
  outside["build"][1] = "../../etc/hostname";
  // In "bad_json" the text is 14 characters long and breaks off where a value is due, hence column
  // 15. "huge_line" is one byte over 16 MB, just past the longest line accepted.
  const std::vector<Case> cases = {
      {"bad_json", with(2, "{\"f\": 9, \"x\": "), ":3:15", "malformed JSON"},
      {"unknown_version", with(0, version.dump()), ":1", "recording version 99 is not one"},
      {"cut_mid_line", with(n - 1, good[n - 1].substr(0, good[n - 1].size() / 2)),
       ":" + std::to_string(n), "malformed JSON"},
      {"foreign", {"{\"CurrentScene\": 2}"}, ":1", "not a Freeze Catch recording"},
      {"scene_outside_assets", with(0, outside.dump()), ":1", "names a scene outside the assets"},
      {"empty", {}, ":1", "empty file"},
      {"frames_backwards", with(n - 2, "{\"f\":1,\"x\":0,\"y\":0}"), ":" + std::to_string(n - 1),
       "comes after frame"},
      {"unknown_line", with(2, "{\"g\":1}"), ":3", "neither a frame, a digest nor the end"},
      {"endless", with(n - 1, "{\"end\":{\"f\":1000000000000,\"prefs\":{},\"events\":[]}}"),
       ":" + std::to_string(n), "the end line of frame 1000000000000 comes 99999"},
      {"huge_line",
       {good[0], std::string((16u << 20) + 1, ' ')},
       ":2",
       "a line longer than any recording writes (more than 16 MB)"},
  };
  for (const auto& c : cases) {
    const auto file = scratch_.path() / (std::string(c.name) + ".rec");
    WriteLines(file, c.lines);
    const Result replay = Freezecatch("play --replay " + file.string() + " --headless");
    EXPECT_EQ(replay.status, 1) << c.name << "\n" << replay.output;
    EXPECT_NE(replay.output.find("freezecatch: " + file.string() + c.place + ":"),
              std::string::npos)
        << c.name << "\n"
        << replay.output;
    EXPECT_NE(replay.output.find(c.message), std::string::npos) << c.name << "\n" << replay.output;
  }
}

}  // namespace
