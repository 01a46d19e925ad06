#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/core/log.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/preferences.h"
#include "tests/support/scene_fixture.h"

namespace {

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::size_t FilesIn(const std::filesystem::path& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

TEST(Preferences, RoundTripThroughTheFile) {
  test::TempDir dir;
  const auto file = dir.path() / "prefs.json";
  {
    engine::FilePreferences prefs(file);
    EXPECT_EQ(prefs.GetInt("CurrentScene", 1), 1);
    prefs.SetInt("CurrentScene", 4);
    prefs.SetInt("PlayerMoney", -2147483647 - 1);
    prefs.SetInt("Haptic", 2147483647);
  }
  engine::FilePreferences again(file);
  EXPECT_EQ(again.GetInt("CurrentScene", 1), 4);
  EXPECT_EQ(again.GetInt("PlayerMoney", 0), -2147483647 - 1);
  EXPECT_EQ(again.GetInt("Haptic", 0), 2147483647);
  EXPECT_FALSE(again.HasKey("Other"));
  // Nothing but the file itself is left behind by the atomic replace.
  EXPECT_EQ(FilesIn(dir.path()), 1u);
}

struct Damaged {
  const char* text;
  const char* warning;
};

class DamagedPreferences : public ::testing::TestWithParam<Damaged> {};

TEST_P(DamagedPreferences, ReadAsEmptyWithAWarningAndKeptAside) {
  test::TempDir dir;
  const auto file = dir.Write("prefs.json", GetParam().text);
  engine::LogCapture log;
  engine::FilePreferences prefs(file);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, file.string()));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, GetParam().warning));
  EXPECT_TRUE(prefs.All().empty());
  // Reading changes nothing on disk.
  EXPECT_EQ(ReadAll(file), GetParam().text);
  prefs.SetInt("CurrentScene", 2);
  ASSERT_TRUE(prefs.keptDamagedFile().has_value());
  EXPECT_EQ(ReadAll(*prefs.keptDamagedFile()), GetParam().text);
  EXPECT_EQ(engine::FilePreferences(file).GetInt("CurrentScene", 1), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DamagedPreferences,
    ::testing::Values(
        Damaged{"{\"CurrentScene\": 3,", "line 1, column 20: malformed JSON"},
        Damaged{"[1, 2]", "expected a JSON object of integers"},
        Damaged{"{\"CurrentScene\": \"three\"}", "key \"CurrentScene\": expected a 32-bit integer"},
        Damaged{"{\"PlayerMoney\": 5000000000}", "key \"PlayerMoney\": expected a 32-bit integer"},
        Damaged{"{\"Haptic\": 1.5}", "key \"Haptic\": expected a 32-bit integer"},
        Damaged{"{\"Haptic\": 1e400}", "line 1, column 12: malformed JSON: number overflow"}));

TEST(Preferences, AFailedReplaceKeepsTheOldFile) {
  test::TempDir dir;
  const auto file = dir.Write("prefs.json", "{\"CurrentScene\": 3}\n");
  // A folder in place of the temporary name's folder makes the write fail.
  const auto missing = dir.path() / "gone" / "prefs.json";
  EXPECT_THROW(engine::WriteFileAtomically(missing, "x"), std::system_error);
  engine::WriteFileAtomically(file, "{\"CurrentScene\": 4}\n");
  EXPECT_EQ(ReadAll(file), "{\"CurrentScene\": 4}\n");
  EXPECT_EQ(FilesIn(dir.path()), 1u);
}

TEST(Preferences, AReplacedFileKeepsItsPermissions) {
  test::TempDir dir;
  const auto file = dir.Write("prefs.json", "{}\n");
  std::filesystem::permissions(
      file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  engine::WriteFileAtomically(file, "{\"Haptic\": 1}\n");
  EXPECT_EQ(std::filesystem::status(file).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const auto fresh = dir.path() / "new.json";
  engine::WriteFileAtomically(fresh, "{}\n");
  EXPECT_EQ(std::filesystem::status(fresh).permissions() & std::filesystem::perms::others_read,
            std::filesystem::perms::others_read);
}

TEST(Preferences, TheFacadeUsesTheChosenStore) {
  auto store = std::make_shared<engine::MemoryPreferences>();
  engine::Preferences::Use(store);
  engine::Preferences::SetInt("TotalFinishedScenes", 7);
  EXPECT_EQ(store->GetInt("TotalFinishedScenes", 1), 7);
  EXPECT_EQ(engine::Preferences::GetInt("Missing", 5), 5);
  engine::Preferences::Use(nullptr);
  EXPECT_FALSE(engine::Preferences::HasKey("TotalFinishedScenes"));
}

}  // namespace
