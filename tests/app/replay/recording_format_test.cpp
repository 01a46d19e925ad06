// The recording's file read back: what the recorder keeps of a run's input returns frame for
// frame.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/game_setup.h"
#include "app/replay/recorder.h"
#include "app/replay/recording_format.h"
#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/input/recording.h"
#include "engine/io/scene_loader.h"
#include "engine/platform/preferences.h"
#include "engine/platform/stop_signal.h"
#include "tests/support/scene_fixture.h"

namespace {

TEST(Recording, KeysPointerAndWindowSizeComeBackFrameForFrame) {
  test::TempDir dir;
  const auto file = dir.path() / "input.rec";
  std::vector<engine::RecordedInput> recorded;
  {
    engine::Engine engine;
    engine::ScriptedInput fingers;
    engine.SetInputSource(&fingers);
    std::FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fputs(R"({"recording":"freezecatch","version":1,"build":["scenes/first.json"],)"
               R"("files":{},"seed":1,"step":0.016666666666666666,"prefs":{}})"
               "\n",
               out);
    engine::InputRecorder recorder(engine, out);
    engine.Module<engine::FrameTap>().frameDone = [&](const engine::InputState& in,
                                                      std::uint64_t frame) {
      recorder.Record(in, frame);
      recorded.push_back(
          engine::RecordedInput::From(in, engine.screenWidth(), engine.screenHeight(), frame));
    };
    fingers.KeyDown(engine::KeyCode::Space, 2);
    fingers.PointerDown({10.25f, 20.5f}, 3);
    fingers.KeyDown(engine::KeyCode::Left, 3);
    fingers.PointerMove({11.125f, 1e-3f}, 4);
    fingers.KeyUp(engine::KeyCode::Space, 6);
    fingers.PointerUp({12.0f, 0.1f}, 7);
    for (int frame = 1; frame <= 9; ++frame) {
      if (frame == 5) engine.SetScreenSize(800, 600);  // the window was resized
      engine.Step();
    }
    std::fprintf(out, "{\"end\":{\"f\":9,\"prefs\":{},\"events\":[]}}\n");
    std::fclose(out);
  }
  const app::Recording read = app::ReadRecording(file);
  ASSERT_EQ(read.end.frame, 9u);
  EXPECT_LT(read.frames.size(), recorded.size()) << "frames with nothing new are left out";

  engine::Engine engine;
  engine::InputReplayer replayer(engine, read.frames);
  engine.SetInputSource(&replayer);
  std::vector<engine::RecordedInput> replayed;
  engine.Module<engine::FrameTap>().frameDone = [&](const engine::InputState& in,
                                                    std::uint64_t frame) {
    replayed.push_back(
        engine::RecordedInput::From(in, engine.screenWidth(), engine.screenHeight(), frame));
  };
  engine.Run(9);
  ASSERT_EQ(replayed.size(), recorded.size());
  for (std::size_t i = 0; i < recorded.size(); ++i) {
    EXPECT_TRUE(replayed[i].SameInputAs(recorded[i])) << "frame " << i + 1;
  }
}

// A write refused in the middle of a run (here by a file size limit, lifted before the run ends,
// as a full disk can clear) leaves a gap in the recording: the run must not report it recorded
// and put it in place as if whole.
TEST(Recorder, AWriteThatFailedDuringTheRunIsNotReportedAsRecorded) {
  test::TempDir dir;
  const auto file = dir.path() / "run.rec";
  std::filesystem::create_directories(dir.path() / "data");
  std::ostringstream out;
  engine::IgnoreFileSizeSignal();
  app::RecordHook hook(file, out);
  hook.DataFolder(dir.path() / "data");
  engine::EngineOptions options;
  // A header longer than the stream's buffer, so that it is written while the limit holds.
  options.buildList.assign(400, app::AssetsFolder() + "/scenes/first.json");
  engine::MemoryPreferences prefs;
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit limited = before;
  limited.rlim_cur = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  hook.Configure(options, prefs);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);

  testing::internal::CaptureStderr();
  const int code = hook.Finished(0);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 1) << out.str();
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "run.rec.part"));
  EXPECT_NE(said.find("the recording was not written to " + file.string() + ": a write to " +
                      file.string() + ".part failed during the run"),
            std::string::npos)
      << said;
}

// With the run's loader, the header's files are listed on a thread of their own while the run
// starts and plays: what is recorded meanwhile (level starts, frames) comes after the header, in
// the order it was recorded, and the run's loads share the files read for it. Level starts are
// taken both at once, before the list can be done, and after it surely is.
TEST(Recorder, WhatIsRecordedWhileTheHeaderIsMadeFollowsItInOrder) {
  app::RegisterAllTypes();
  test::TempDir dir;
  const auto file = dir.path() / "run.rec";
  std::filesystem::create_directories(dir.path() / "data");
  std::ostringstream out;
  engine::SceneLoader loader(app::AssetsFolder());
  std::optional<app::RecordHook> hook(std::in_place, file, out);
  hook->DataFolder(dir.path() / "data");
  hook->Loader(loader);
  engine::EngineOptions options;
  options.buildList =
      engine::ReadBuildList(std::filesystem::path(app::AssetsFolder()) / "scenes" / "build.json");
  engine::MemoryPreferences prefs;
  hook->Configure(options, prefs);
  std::uint64_t frames = 0;
  {
    engine::Engine engine;
    hook->Started(engine, loader);
    auto& tap = engine.Module<engine::FrameTap>();
    engine.Run(1);  // the tap's own start of the (empty) first scene
    for (int level = 0; level < 3; ++level) {
      engine.Run(1);
      tap.sceneStarted(engine.time().frameCount);
    }
    // The level files parse through the shared loader while the list is made.
    EXPECT_NO_THROW(loader.Load(options.buildList[1], 1));
    hook->LoaderClosing();  // the list is done
    engine.Run(1);
    tap.sceneStarted(engine.time().frameCount);
    frames = hook->frames();
  }
  ASSERT_EQ(hook->Finished(0), 0) << out.str();
  hook.reset();
  const app::Recording read = app::ReadRecording(file);
  EXPECT_EQ(read.seed, options.seed);
  const auto byName = [](const std::vector<app::Recording::BuildFile>& files) {
    std::map<std::string, std::string> out;
    for (const auto& f : files) out.emplace(f.name, f.hash);
    return out;
  };
  EXPECT_EQ(byName(read.files), byName(app::replay::BuildFiles(options.buildList)));
  EXPECT_GT(read.files.size(), options.buildList.size());
  ASSERT_EQ(read.digests.size(), 5u);
  for (std::size_t i = 1; i < read.digests.size(); ++i) {
    EXPECT_LT(read.digests[i - 1].line, read.digests[i].line);
  }
  EXPECT_EQ(read.end.frame, frames);
  EXPECT_EQ(frames, 5u);
}

// The header's list of the build's files: every file the levels are made of once, with the hash
// of its bytes as they are now, whether read alone or through the run's loader (whose parse
// cache must not stand in for a file changed since).
TEST(Recorder, TheBuildsFilesAreListedOnceEachWithTheHashOfTheirBytes) {
  app::RegisterAllTypes();
  test::TempDir dir;
  const std::string box = R"({"name": "Box", "material": "materials/m.json"})";
  const std::string material = R"({"color": [1, 0, 0, 1]})";
  const std::string broken = R"({"name": "Broken", "children": [)";
  const std::string a = R"({"objects": [{"prefab": "prefabs/box.json"},
      {"prefab": "prefabs/box.json"}, {"prefab": "prefabs/broken.json"}]})";
  const std::string b = R"({"objects": [{"prefab": "prefabs/box.json"},
      {"prefab": "prefabs/none.json"}]})";
  dir.Write("prefabs/box.json", box);
  dir.Write("materials/m.json", material);
  dir.Write("prefabs/broken.json", broken);
  const std::vector<std::string> build = {dir.Write("a.json", a).string(),
                                          dir.Write("b.json", b).string(),
                                          (dir.path() / "gone.json").string()};
  const auto hash = [](const std::string& text) {
    engine::StateHasher h;
    h.Bytes(text.data(), text.size());
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h.value()));
    return std::string(hex);
  };
  const auto listed = [&](const std::vector<app::Recording::BuildFile>& files) {
    std::map<std::string, std::string> byName;
    for (const auto& f : files) {
      EXPECT_TRUE(
          byName
              .emplace(
                  std::filesystem::path(f.name).lexically_relative(dir.path()).generic_string(),
                  f.hash)
              .second)
          << f.name << " is listed twice";
    }
    return byName;
  };
  std::map<std::string, std::string> expected = {{"a.json", hash(a)},
                                                 {"b.json", hash(b)},
                                                 {"gone.json", "missing"},
                                                 {"prefabs/box.json", hash(box)},
                                                 {"materials/m.json", hash(material)},
                                                 {"prefabs/broken.json", hash(broken)}};
  EXPECT_EQ(listed(app::replay::BuildFiles(build)), expected);

  engine::SceneLoader loader(app::AssetsFolder());
  EXPECT_EQ(listed(app::replay::BuildFiles(build, &loader)), expected);
  const std::string bigger = R"({"name": "Box", "material": "materials/m.json", "tag": "x"})";
  dir.Write("prefabs/box.json", bigger);
  expected["prefabs/box.json"] = hash(bigger);
  EXPECT_EQ(listed(app::replay::BuildFiles(build, &loader)), expected);
}

}  // namespace
