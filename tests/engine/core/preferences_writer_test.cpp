// The preferences written by a thread of their own while the frame loop goes on: what reaches
// the disk, in which order, and what a failed write leaves to be seen.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/preferences.h"
#include "tests/support/scene_fixture.h"

namespace {

std::map<std::string, int> OnDisk(const std::filesystem::path& file) {
  return engine::ParsePreferences(test::ReadFile(file), file.string());
}

// Makes the frame loop the flush point, so changes wait for a frame flush instead of being
// written at once.
struct FrameLoop {
  engine::Engine engine;
  FrameLoop() { engine.Module<engine::PreferencesFlush>(); }
};

// Frames hand their changes over while earlier ones are still being written: the file only ever
// moves forward, a flush leaves the newest values, and a damaged file is still kept aside first.
TEST(PreferencesWriter, TheNewestValuesReachTheDiskInOrder) {
  test::TempDir dir;
  const auto file = dir.Write("prefs.json", "{\"PlayerMoney\": ");
  auto prefs = std::make_shared<engine::FilePreferences>(file);
  prefs->WriteInBackground();
  engine::Preferences::Use(prefs);
  {
    FrameLoop loop;
    loop.engine.CreateEmptyScene();
    int seen = -1;
    for (int frame = 0; frame < 300; ++frame) {
      engine::Preferences::SetInt("PlayerMoney", frame);
      engine::Preferences::SetInt("CurrentScene", frame % 7);
      if (frame % 50 == 0) {
        loop.engine.CreateEmptyScene("Next");
      } else {
        loop.engine.Step();
      }
      // A replace is atomic, so each read sees one whole snapshot (or none yet, while the first
      // is on its way); an older one never follows a newer one.
      if (std::filesystem::exists(file)) {
        const int now = OnDisk(file).at("PlayerMoney");
        EXPECT_GE(now, seen) << "frame " << frame;
        seen = now;
      }
    }
    engine::Preferences::SetInt("PlayerMoney", 1000);
    engine::Preferences::Flush();
    EXPECT_EQ(OnDisk(file),
              (std::map<std::string, int>{{"CurrentScene", 299 % 7}, {"PlayerMoney", 1000}}));
    EXPECT_FALSE(prefs->writeError());
    ASSERT_TRUE(prefs->keptDamagedFile());
    EXPECT_EQ(test::ReadFile(*prefs->keptDamagedFile()), "{\"PlayerMoney\": ");
  }
  // Without a frame loop a change is on disk when the call returns, as without the thread.
  engine::Preferences::SetInt("CurrentScene", 42);
  EXPECT_EQ(OnDisk(file).at("CurrentScene"), 42);
  engine::Preferences::Use(nullptr);
}

// A folder where the file should be makes the write on the thread fail: the failure is logged on
// the game's side and is what writeError() says after a flush, until a write succeeds again.
TEST(PreferencesWriter, AFailedWriteInTheBackgroundIsReported) {
  test::TempDir dir;
  const auto file = dir.path() / "prefs.json";
  std::filesystem::create_directories(file);
  engine::LogCapture log;
  engine::FilePreferences prefs(file);
  prefs.WriteInBackground();
  FrameLoop loop;
  prefs.SetInt("CurrentScene", 2);
  prefs.StartFlush();
  prefs.Flush();
  ASSERT_TRUE(prefs.writeError());
  EXPECT_NE(prefs.writeError()->find("cannot replace '" + file.string() + "': Is a directory"),
            std::string::npos)
      << *prefs.writeError();
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, *prefs.writeError()));

  std::filesystem::remove(file);
  prefs.SetInt("CurrentScene", 3);
  prefs.StartFlush();
  prefs.Flush();
  EXPECT_FALSE(prefs.writeError());
  EXPECT_EQ(OnDisk(file).at("CurrentScene"), 3);
}

// The store going away waits for the write in flight and writes what no frame has flushed yet.
TEST(PreferencesWriter, TheDestructorWritesWhatIsPending) {
  test::TempDir dir;
  const auto file = dir.path() / "prefs.json";
  FrameLoop loop;
  {
    engine::FilePreferences prefs(file);
    prefs.WriteInBackground();
    prefs.SetInt("PlayerMoney", 1);
    prefs.StartFlush();
    prefs.SetInt("PlayerMoney", 2);
    prefs.SetInt("Haptic", 1);
  }
  EXPECT_EQ(OnDisk(file), (std::map<std::string, int>{{"Haptic", 1}, {"PlayerMoney", 2}}));
}

}  // namespace
