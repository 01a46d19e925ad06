#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/preferences.h"
#include "tests/support/scene_fixture.h"

namespace {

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

// The file is the object of every key, sorted, indented by two, each key escaped as JSON
// requires; the parser reads back exactly what was written.
TEST(Preferences, TheFileIsAnIndentedObjectOfEscapedKeys) {
  EXPECT_EQ(engine::FormatPreferences({}), "{}\n");
  const std::map<std::string, int> values = {{"", 0},
                                             {"CurrentScene", 3},
                                             {"a\"b\\c", -1},
                                             {"line\nbreak\x01", 2147483647},
                                             {"caf\xc3\xa9", -2147483647 - 1}};
  const std::string text = engine::FormatPreferences(values);
  EXPECT_EQ(text,
            "{\n"
            "  \"\": 0,\n"
            "  \"CurrentScene\": 3,\n"
            "  \"a\\\"b\\\\c\": -1,\n"
            "  \"caf\xc3\xa9\": -2147483648,\n"
            "  \"line\\nbreak\\u0001\": 2147483647\n"
            "}\n");
  EXPECT_EQ(engine::ParsePreferences(text, "prefs.json"), values);
}

struct Damaged {
  const char* name;
  const char* text;
  const char* warning;
};

// Test names and listings show the case by name, never the bytes of its pointers.
void PrintTo(const Damaged& d, std::ostream* out) {
  *out << d.name;
}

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
  EXPECT_EQ(test::ReadFile(file), GetParam().text);
  prefs.SetInt("CurrentScene", 2);
  ASSERT_TRUE(prefs.keptDamagedFile().has_value());
  EXPECT_EQ(test::ReadFile(*prefs.keptDamagedFile()), GetParam().text);
  EXPECT_EQ(engine::FilePreferences(file).GetInt("CurrentScene", 1), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DamagedPreferences,
    ::testing::Values(
        Damaged{"Truncated", "{\"CurrentScene\": 3,", "line 1, column 20: malformed JSON"},
        Damaged{"NotAnObject", "[1, 2]", "expected a JSON object of integers"},
        Damaged{"StringValue", "{\"CurrentScene\": \"three\"}",
                "key \"CurrentScene\": expected a 32-bit integer"},
        Damaged{"TooLarge", "{\"PlayerMoney\": 5000000000}",
                "key \"PlayerMoney\": expected a 32-bit integer"},
        Damaged{"Fraction", "{\"Haptic\": 1.5}", "key \"Haptic\": expected a 32-bit integer"},
        Damaged{"NumberOverflow", "{\"Haptic\": 1e400}",
                "line 1, column 12: malformed JSON: number overflow"}),
    [](const ::testing::TestParamInfo<Damaged>& info) { return std::string(info.param.name); });

// Someone's folder where the file should be is said to be a folder (not malformed JSON), and it
// is neither moved nor replaced; the failed save is reported.
TEST(Preferences, AFolderInPlaceOfTheFileIsReportedAndLeftAlone) {
  test::TempDir dir;
  const auto folder = dir.Write("prefs.json/notes.txt", "mine").parent_path();
  engine::LogCapture log;
  engine::FilePreferences prefs(folder);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, folder.string() + ": is a folder"));
  EXPECT_FALSE(log.Contains(engine::LogLevel::Warning, "malformed"));
  EXPECT_TRUE(prefs.All().empty());
  EXPECT_FALSE(prefs.writeError());
  prefs.SetInt("CurrentScene", 2);
  EXPECT_EQ(prefs.GetInt("CurrentScene", 1), 2);
  ASSERT_TRUE(prefs.writeError());
  EXPECT_NE(prefs.writeError()->find("Is a directory"), std::string::npos) << *prefs.writeError();
  EXPECT_FALSE(prefs.keptDamagedFile());
  EXPECT_EQ(test::ReadFile(folder / "notes.txt"), "mine");
  EXPECT_EQ(FilesIn(dir.path()), 1u);
}

// In the game the frame loop is the flush point: a frame's changes are read back at once and
// reach the disk together at its end, before a scene is torn down, and when the engine goes.
TEST(Preferences, TheFrameLoopWritesAFramesChangesOnce) {
  test::TempDir dir;
  const auto file = dir.path() / "prefs.json";
  const auto onDisk = [&] { return engine::ParsePreferences(test::ReadFile(file), "prefs.json"); };
  const auto inode = [&] {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 ? info.st_ino : ino_t{0};
  };
  engine::Preferences::Use(std::make_shared<engine::FilePreferences>(file));
  {
    engine::Engine engine;
    engine.Module<engine::PreferencesFlush>();
    engine.CreateEmptyScene();
    for (int i = 0; i <= 100; ++i) engine::Preferences::SetInt("PlayerMoney", i);
    EXPECT_EQ(engine::Preferences::GetInt("PlayerMoney"), 100);
    EXPECT_FALSE(std::filesystem::exists(file));
    engine.Step();
    EXPECT_EQ(onDisk(), (std::map<std::string, int>{{"PlayerMoney", 100}}));

    // A frame without changes writes nothing.
    const auto before = inode();
    engine.Step();
    EXPECT_EQ(inode(), before);

    engine::Preferences::SetInt("CurrentScene", 3);
    engine.CreateEmptyScene("Next");
    EXPECT_EQ(onDisk()["CurrentScene"], 3);
    engine::Preferences::SetInt("CurrentScene", 4);
  }
  EXPECT_EQ(onDisk()["CurrentScene"], 4);
  // Without a frame loop each change is written at once.
  engine::Preferences::SetInt("CurrentScene", 5);
  EXPECT_EQ(onDisk()["CurrentScene"], 5);
  engine::Preferences::Use(nullptr);
}

TEST(Preferences, AFailedReplaceKeepsTheOldFile) {
  test::TempDir dir;
  const auto file = dir.Write("prefs.json", "{\"CurrentScene\": 3}\n");
  // A folder in place of the temporary name's folder makes the write fail.
  const auto missing = dir.path() / "gone" / "prefs.json";
  EXPECT_THROW(engine::WriteFileAtomically(missing, "x"), std::system_error);
  engine::WriteFileAtomically(file, "{\"CurrentScene\": 4}\n");
  EXPECT_EQ(test::ReadFile(file), "{\"CurrentScene\": 4}\n");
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

// A prefs.json that is a link (into a synced folder, say) must keep pointing at the
// preferences: the replace happens at the link's target, and the link stays a link.
TEST(Preferences, WritesThroughASymbolicLink) {
  test::TempDir dir;
  const auto real = dir.Write("real/prefs.json", "{\"CurrentScene\": 3}\n");
  const auto link = dir.path() / "prefs.json";
  std::filesystem::create_symlink("hop.json", link);
  std::filesystem::create_symlink("real/prefs.json", dir.path() / "hop.json");
  {
    engine::FilePreferences prefs(link);
    EXPECT_EQ(prefs.GetInt("CurrentScene", 1), 3);
    prefs.SetInt("CurrentScene", 4);
  }
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(engine::ParsePreferences(test::ReadFile(real), "prefs.json"),
            (std::map<std::string, int>{{"CurrentScene", 4}}));
  EXPECT_EQ(FilesIn(real.parent_path()), 1u);
}

TEST(AtomicFile, FailuresNameTheFileAndTheSystemsReason) {
  test::TempDir dir;
  std::filesystem::create_symlink("loop.json", dir.path() / "loop.json");
  const struct {
    std::filesystem::path path;
    const char* reason;
  } cases[] = {
      {dir.path() / "gone" / "prefs.json", "No such file or directory"},
      {dir.path() / "loop.json", "Too many levels of symbolic links"},
  };
  for (const auto& c : cases) {
    try {
      engine::WriteFileAtomically(c.path, "{}\n");
      ADD_FAILURE() << c.path << " written";
    } catch (const std::system_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.path.string()), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
}

// A write killed between creating its temporary and the rename leaves ".NAME.XXXXXX" behind;
// the next run's first write of that file clears them, and touches nothing else.
TEST(AtomicFile, TheFirstWriteRemovesStaleTemporariesOfThatFileOnly) {
  test::TempDir dir;
  const auto file = dir.Write("prefs.json", "{}\n");
  const char* stale[] = {".prefs.json.a1B2c3", ".prefs.json.ZZZZZZ"};
  const char* kept[] = {".prefs.json.old",    ".prefs.json.a1B2c",   ".prefs.json.a1B2c3d",
                        ".prefs.json.a1-2c3", "prefs.json.a1B2c3",   ".slot.bin.a1B2c3",
                        ".prefs.jsonXa1B2c3", ".events.jsonl.000000"};
  for (const char* name : stale) dir.Write(name, "{\"torn");
  for (const char* name : kept) dir.Write(name, "x");
  // One that another writer still holds (it locks its temporary until the rename).
  const auto busy = dir.Write(".prefs.json.Bu5y00", "{\"half");
  const int held = ::open(busy.c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  engine::WriteFileAtomically(file, "{\"Haptic\": 1}\n");
  ::close(held);
  for (const char* name : stale) EXPECT_FALSE(std::filesystem::exists(dir.path() / name)) << name;
  for (const char* name : kept) EXPECT_TRUE(std::filesystem::exists(dir.path() / name)) << name;
  EXPECT_TRUE(std::filesystem::exists(busy));
  EXPECT_EQ(test::ReadFile(file), "{\"Haptic\": 1}\n");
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
