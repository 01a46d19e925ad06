#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "engine/io/file_stamp.h"
#include "tests/support/scene_fixture.h"

namespace {

namespace fs = std::filesystem;

TEST(FileStamp, OnlyRegularFilesHaveOne) {
  test::TempDir dir;
  fs::create_directories(dir.path() / "folder.json");
  EXPECT_FALSE(engine::StampFile(dir.path() / "missing.json"));
  EXPECT_FALSE(engine::StampFile(dir.path() / "folder.json"));
  EXPECT_FALSE(engine::StampFile("/dev/null"));
  EXPECT_FALSE(engine::StampFile(dir.path() / std::string(300, 'n')));
  const auto stamp = engine::StampFile(dir.Write("a.json", "{}"));
  ASSERT_TRUE(stamp);
  EXPECT_EQ(stamp->size, 2u);
}

// A stamp vouches for nothing unless the file had been left alone for a while when it was
// taken: a file changed just now can change again within the same tick of its clock.
TEST(FileStamp, AFileChangedJustNowIsNotSettledWhateverItsModificationTime) {
  test::TempDir dir;
  const fs::path file = dir.Write("a.json", "{\"a\": 1}");
  const auto fresh = engine::StampFile(file);
  ASSERT_TRUE(fresh);
  EXPECT_FALSE(fresh->settled);
  EXPECT_FALSE(engine::StampFile(file)->Vouches(*fresh));
  // Setting the modification time back (an unpacked or copied file) is itself a change.
  fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(24));
  const auto setBack = engine::StampFile(file);
  EXPECT_FALSE(setBack->settled);
  EXPECT_FALSE(engine::StampFile(file)->Vouches(*setBack));
}

TEST(FileStamp, ASettledStampVouchesOnlyForTheSameFileUnchanged) {
  test::TempDir dir;
  const fs::path file = dir.Write("a.json", "{\"a\": 1}");
  auto earlier = *engine::StampFile(file);
  earlier.settled = true;  // as if taken long after the write
  EXPECT_TRUE(engine::StampFile(file)->Vouches(earlier));

  dir.Write("b.json", "{\"a\": 2}");
  fs::rename(dir.path() / "b.json", file);  // replaced by a file of the same size
  EXPECT_FALSE(engine::StampFile(file)->Vouches(earlier));

  earlier = *engine::StampFile(file);
  earlier.settled = true;
  dir.Write("a.json", "{\"a\": 22}");  // rewritten in place
  EXPECT_FALSE(engine::StampFile(file)->Vouches(earlier));
}

// A load looks each place up once: what it saw first holds until its scope (the outermost of
// nested ones) ends, and the next load looks again.
TEST(FileStamp, AScopeLooksEachPathUpOnceAndTheNextScopeLooksAgain) {
  test::TempDir dir;
  const fs::path file = dir.path() / "a.json";
  const fs::path folder = dir.path() / "folder";
  {
    const engine::LookupScope load;
    EXPECT_FALSE(engine::PathExists(file));
    EXPECT_FALSE(engine::PathExists(folder));
    dir.Write("a.json", "{}");
    fs::create_directories(folder);
    {
      const engine::LookupScope inner;
      EXPECT_FALSE(engine::StampFile(file));
    }
    EXPECT_FALSE(engine::PathExists(file));
    EXPECT_FALSE(engine::PathExists(folder));
  }
  EXPECT_TRUE(engine::PathExists(file));
  EXPECT_TRUE(engine::PathExists(folder));  // a folder is there, though it has no stamp
  EXPECT_FALSE(engine::StampFile(folder));
  const engine::LookupScope next;
  const auto stamp = engine::StampFile(file);
  ASSERT_TRUE(stamp);
  EXPECT_EQ(stamp->size, 2u);
  dir.Write("a.json", "{\"a\": 1}");
  EXPECT_EQ(engine::StampFile(file)->size, 2u);
}

}  // namespace
