#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "savable/file_interface.h"
#include "savable/savable_api.h"
#include "savable/save_errors.h"
#include "savable/save_format.h"
#include "tests/savable/test_support.h"

namespace sv = Template::Scripts::Savable;
using savable_test::Bytes;
using savable_test::TempDir;

namespace {

// Bypasses the interface under test, so an error in its reading cannot hide one in its writing. A
// missing file gives an empty result, because a stream that failed to open is at its end at once.
Bytes ReadRaw(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Counts dot files and links as well, but does not descend into subdirectories.
std::size_t EntriesIn(const std::filesystem::path& dir) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

}  // namespace

TEST(NativeReadFileInterface, MissingAndEmptyFilesReadAsNoBytes) {
  TempDir dir;
  sv::NativeReadFileInterface file;
  EXPECT_TRUE(file.ReadBytes(dir.File("missing.bin")).empty());
  std::ofstream(dir.File("empty.bin")).close();
  EXPECT_TRUE(file.ReadBytes(dir.File("empty.bin")).empty());
}

TEST(NativeReadFileInterface, WriteReplacesTheWholeContentAndLeavesNoTemporaries) {
  TempDir dir;
  const std::string path = dir.File("slot.bin");
  sv::NativeReadFileInterface file;
  // The first content is longer than the second: writing 3 bytes over 512 without replacing the
  // file would leave 509 old bytes behind.
  file.WriteBytes(path, Bytes(512, 0xAB));
  file.WriteBytes(path, Bytes{1, 2, 3});
  EXPECT_EQ(ReadRaw(path), (Bytes{1, 2, 3}));
  EXPECT_EQ(file.ReadBytes(path), (Bytes{1, 2, 3}));
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

// A save path that is a symbolic link (to a synced folder, say) must keep pointing at the save:
// the replace happens at the link's target, and the link stays a link.
TEST(NativeReadFileInterface, WritesThroughSymbolicLinksToTheirTarget) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link name -> what it points to
    bool targetExists;
  };
  TempDir dir;
  // The target sits in a different directory from the link, so a relative target works only when
  // resolved from the link's own directory, not from the process's working directory.
  std::filesystem::create_directory(dir.File("real"));
  const std::string target = dir.File("real/slot.bin");
  const Case cases[] = {
      {"absolute link", {{"slot.bin", target}}, true},
      {"relative link", {{"slot.bin", "real/slot.bin"}}, true},
      {"chain of links", {{"slot.bin", "hop.bin"}, {"hop.bin", target}}, true},
      {"link to a missing save", {{"slot.bin", "real/slot.bin"}}, false},
  };
  sv::NativeReadFileInterface file;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without a target; remove reports an absent file by returning false and does
    // not throw.
    std::filesystem::remove(target);
    if (c.targetExists) file.WriteBytes(target, Bytes(300, 0xAB));
    for (const auto& [name, to] : c.links) {
      // create_symlink fails if the name is already taken.
      std::filesystem::remove(dir.File(name));
      std::filesystem::create_symlink(to, dir.File(name));
    }
    file.WriteBytes(dir.File("slot.bin"), Bytes{1, 2, 3});
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("slot.bin")));
    EXPECT_EQ(ReadRaw(target), (Bytes{1, 2, 3}));
    EXPECT_EQ(file.ReadBytes(dir.File("slot.bin")), (Bytes{1, 2, 3}));
    // The target is alone in its directory, so no temporary was left beside it.
    EXPECT_EQ(EntriesIn(dir.File("real")), 1u);
    for (const auto& [name, to] : c.links) std::filesystem::remove(dir.File(name));
  }
}

// A saver killed mid-write leaves its ".slot.bin.XXXXXX" behind; the next writer clears it.
TEST(NativeReadFileInterface, TheFirstWriteClearsTemporariesOfAKilledSaver) {
  TempDir dir;
  std::ofstream(dir.File(".slot.bin.k1lLed")) << "torn";
  std::ofstream(dir.File(".other.bin.k1lLed")) << "not ours";
  sv::NativeReadFileInterface().WriteBytes(dir.File("slot.bin"), Bytes{1});
  EXPECT_FALSE(std::filesystem::exists(dir.File(".slot.bin.k1lLed")));
  EXPECT_TRUE(std::filesystem::exists(dir.File(".other.bin.k1lLed")));
  EXPECT_EQ(EntriesIn(dir.Path()), 2u);
}

TEST(NativeReadFileInterface, FileSystemErrorsNameThePath) {
  TempDir dir;
  sv::NativeReadFileInterface file;
  // Several levels of the path are missing, so the write has no directory to put its file in.
  const std::string noDir = dir.File("no/such/dir/slot.bin");
  try {
    file.WriteBytes(noDir, Bytes{1});
    ADD_FAILURE() << "written";
  } catch (const std::system_error& e) {
    EXPECT_NE(std::string(e.what()).find(noDir), std::string::npos) << e.what();
  }
  // A directory where the save should be: reading fails, and the store is not created.
  std::filesystem::create_directory(dir.File("slot.bin"));
  // This differs from a missing file, which reads as no bytes: a path that exists but cannot be
  // read is an error.
  EXPECT_THROW(file.ReadBytes(dir.File("slot.bin")), std::system_error);
  try {
    sv::SavableAPI api(sv::SavableContext{dir.File("slot.bin")},
                       std::make_shared<sv::NativeReadFileInterface>());
    ADD_FAILURE() << "constructed";
  } catch (const sv::SaveLoadError& e) {
    EXPECT_NE(std::string(e.what()).find(dir.File("slot.bin")), std::string::npos) << e.what();
  }
  // The one entry is the directory itself; neither the failed write nor the failed load added a
  // file.
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

// A named pipe where the save should be is refused at once: nothing may write to it, and the
// reader must not wait for a writer. The read runs in a child an alarm ends, so a wait fails
// the test instead of hanging it.
TEST(NativeReadFileInterface, ANamedPipeIsRefusedWithoutWaitingForAWriter) {
  TempDir dir;
  const std::string pipe = dir.File("slot.bin");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(20);
    try {
      sv::NativeReadFileInterface().ReadBytes(pipe);
    } catch (const std::system_error& e) {
      ::_exit(std::string(e.what()).find(pipe) != std::string::npos ? 0 : 2);
    }
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the read waited on the pipe until signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: the error does not name the file; 3: no error";
}

TEST(NativeReadFileInterface, TheStoreWritesItsFileOnDisk) {
  TempDir dir;
  const std::string path = dir.File("slot.bin");
  {
    sv::SavableAPI api(sv::SavableContext{path}, std::make_shared<sv::NativeReadFileInterface>());
    api.SaveInt(5, -1);
    api.SaveString(2, "ab");
    // Both saves must be covered before the scope ends, because stopping the worker does not write
    // pending changes.
    ASSERT_TRUE(savable_test::Eventually(
        [&] { return api.Worker().CurrentSaveTime() == api.SavedTimes(); }));
  }
  // The int section is count 1, value -1, id 5. Ten zero bytes are the two-byte counts of the five
  // empty number sections. The string section is count 1, length 2, "ab", id 2. That makes 25
  // bytes, padded with zeros to 256.
  Bytes expected = {0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x05, 0x00, 0,    0,    0,    0,   0,
                    0,    0,    0,    0,    0,    0x01, 0x00, 0x02, 0x61, 0x62, 0x02, 0x00};
  expected.resize(256, 0);
  EXPECT_EQ(ReadRaw(path), expected);
  sv::SavableAPI again(sv::SavableContext{path}, std::make_shared<sv::NativeReadFileInterface>());
  EXPECT_EQ(again.GetInt(5), -1);
  EXPECT_EQ(again.GetString(2), "ab");
}

// The state after save number k of the crash loop: save k writes int id k % 300 = k. So the
// file names its own k (the largest value), and every other entry follows from it.
namespace {

constexpr std::int32_t kIds = 300;

// Ids stand in the order they were first saved: 1 to 299, then 0, which save 300 writes. Each
// value is the largest number up to k that leaves the remainder id. With k = 302, id 1 holds 301,
// id 2 holds 302, id 3 still holds 3 and id 0 holds 300.
sv::DataSource StateAfter(std::int32_t k) {
  sv::DataSource d;
  for (std::int32_t step = 1; step <= std::min(k, kIds); ++step) {
    const std::int32_t id = step % kIds;
    d.IntIds.push_back(static_cast<std::uint16_t>(id));
    d.Ints.push_back(k - ((k - id) % kIds + kIds) % kIds);
  }
  d.CountInts = static_cast<std::uint16_t>(d.IntIds.size());
  return d;
}

// Returns 0 for an empty state, so a child that finds no file starts with save 1.
std::int32_t LastStep(const sv::DataSource& d) {
  std::int32_t k = 0;
  for (std::int32_t v : d.Ints) k = std::max(k, v);
  return k;
}

enum class Writer { Store, FileInterface };

// Runs in the forked child and resumes after the last save found in the file. It must not return,
// or the child would carry on with the parent's test loop.
[[noreturn]] void SaveForever(const std::string& path, Writer writer) {
  if (writer == Writer::Store) {
    sv::SavableAPI api(sv::SavableContext{path}, std::make_shared<sv::NativeReadFileInterface>());
    std::int32_t k = LastStep(api.DataSource());
    for (;;) {
      ++k;
      api.SaveInt(static_cast<std::uint16_t>(k % kIds), k);
      if (k % 32 == 0) ::usleep(200);
    }
  }
  sv::NativeReadFileInterface file;
  std::int32_t k = LastStep(sv::DecodeSaveFile(file.ReadBytes(path)));
  for (;;) file.WriteBytes(path, sv::EncodeSaveFile(StateAfter(++k)));
}

}  // namespace

// A saving process killed at any moment leaves the previous whole file or the new one.
TEST(NativeReadFileInterface, AKilledSaverAlwaysLeavesOneWholeEarlierState) {
  struct Case {
    const char* name;
    Writer writer;
    int rounds;
    int maxDelayMs;
  };
  // The delay before the kill is 5 to 404 ms for the store and 5 to 44 ms for the file interface.
  // The store writes only on its worker's 100 ms poll, so it needs the longer range.
  const Case cases[] = {{"store", Writer::Store, 12, 400},
                        {"file interface", Writer::FileInterface, 30, 40}};
  std::mt19937 random(20240611);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.File("slot.bin");
    std::int32_t lastSeen = 0;
    for (int round = 0; round < c.rounds; ++round) {
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) SaveForever(path, c.writer);
      ::usleep(static_cast<useconds_t>(1000 * (5 + random() % c.maxDelayMs)));
      ::kill(child, SIGKILL);
      int status = 0;
      // The child must be gone before the file is read, otherwise the content could still change.
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status)) << "the saver died on its own: " << status;

      const Bytes bytes = ReadRaw(path);
      if (bytes.empty()) continue;  // killed before its first write
      ASSERT_EQ(bytes.size(), sv::SaveFileSizeFor(bytes.size())) << "round " << round;
      const sv::DataSource d = sv::DecodeSaveFile(bytes);
      const std::int32_t k = LastStep(d);
      ASSERT_EQ(d, StateAfter(k)) << "round " << round << ": not a whole state";
      // Equal is allowed, since a child may die before it completes a new write.
      ASSERT_GE(k, lastSeen) << "round " << round << ": went back to an older state";
      lastSeen = k;
    }
    // Rounds with an empty file are skipped, so this makes sure at least one round checked a real
    // state.
    EXPECT_GT(lastSeen, 0);
  }
}
