#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "engine/core/log.h"
#include "savable/savable_api.h"
#include "savable/savable_thread.h"
#include "savable/save_format.h"
#include "tests/savable/test_support.h"

namespace sv = Template::Scripts::Savable;
using savable_test::Bytes;
using savable_test::Eventually;
using savable_test::MemoryFile;

namespace {

const sv::SavableContext kContext{"/saves/slot.bin"};

// A container the test drives by hand, for the worker on its own.
class FakeContainer final : public sv::ISavableContainer {
 public:
  std::uint64_t SavedTimes() const override { return times_.load(); }
  sv::DataSource DataSource() const override {
    std::lock_guard lock(mutex_);
    return data_;
  }
  void Change(std::int32_t value) {
    {
      std::lock_guard lock(mutex_);
      data_.CountInts = 1;
      data_.IntIds = {1};
      data_.Ints = {value};
    }
    ++times_;
  }

 private:
  std::atomic<std::uint64_t> times_{0};
  mutable std::mutex mutex_;
  sv::DataSource data_;
};

bool Covered(const sv::SavableAPI& api) {
  return api.Worker().CurrentSaveTime() >= api.SavedTimes();
}

}  // namespace

TEST(AutoSave, NothingIsWrittenBeforeTheFirstChangeAndDefaultsRideAlong) {
  engine::LogCapture log;
  auto file = std::make_shared<MemoryFile>();
  sv::SavableAPI api(kContext, file);
  EXPECT_EQ(api.GetInt(1, 5), 5);
  api.SaveInt(2, 6);
  ASSERT_TRUE(file->WaitForWrites(1));
  // The first write already holds the save, so none came before it.
  const sv::DataSource first = sv::DecodeSaveFile(file->Writes().at(0));
  EXPECT_EQ(first.IntIds, (std::vector<std::uint16_t>{1, 2}));
  EXPECT_EQ(first.Ints, (std::vector<std::int32_t>{5, 6}));
  EXPECT_EQ(file->Paths().at(0), kContext.SourceFilePath);
  EXPECT_EQ(file->Writes().at(0).size(), 256u);
  EXPECT_TRUE(log.Records().empty());
}

TEST(AutoSave, ADeleteOfAnAbsentIdRewritesTheSameFileOnce) {
  auto file = std::make_shared<MemoryFile>();
  sv::SavableAPI api(kContext, file);
  api.SaveString(3, "x");
  ASSERT_TRUE(file->WaitForWrites(1));
  ASSERT_TRUE(Eventually([&] { return Covered(api); }));
  api.DeleteString(4);
  ASSERT_TRUE(file->WaitForWrites(2));
  ASSERT_TRUE(Eventually([&] { return Covered(api); }));
  const auto writes = file->Writes();
  ASSERT_EQ(writes.size(), 2u);  // once covered, the worker writes nothing more
  EXPECT_EQ(writes.at(1), writes.at(0));
}

// Changes are picked up on a fixed 100 ms poll; the period is part of how soon a save is on disk.
static_assert(sv::SavableThread::kPollInterval == std::chrono::milliseconds(100));

// A refused write forgets what the last good write covered, so the counter says 0 until a write
// succeeds again.
TEST(AutoSave, ARefusedWriteResetsTheCoveredCounterToZero) {
  engine::LogCapture log;
  auto file = std::make_shared<MemoryFile>();
  sv::SavableAPI api(kContext, file);
  api.SaveInt(1, 1);
  ASSERT_TRUE(file->WaitForWrites(1));
  ASSERT_TRUE(Eventually([&] { return Covered(api); }));
  EXPECT_EQ(api.Worker().CurrentSaveTime(), 1u);

  file->RefuseNext(1000000);
  api.SaveInt(1, 2);
  ASSERT_TRUE(Eventually([&] { return file->Calls() >= 3; }));  // refused twice at least
  EXPECT_EQ(api.Worker().CurrentSaveTime(), 0u);

  file->RefuseNext(0);
  ASSERT_TRUE(file->WaitForWrites(2));
  ASSERT_TRUE(Eventually([&] { return Covered(api); }));
  EXPECT_EQ(api.Worker().CurrentSaveTime(), 2u);
  EXPECT_EQ(sv::DecodeSaveFile(file->Writes().back()).Ints, (std::vector<std::int32_t>{2}));
  EXPECT_TRUE(log.Records().empty());
}

TEST(AutoSave, RefusedWritesAreRetriedSilentlyUntilOneSucceeds) {
  for (int refused : {1, 3}) {
    SCOPED_TRACE(refused);
    engine::LogCapture log;
    auto file = std::make_shared<MemoryFile>();
    {
      sv::SavableAPI api(kContext, file);
      file->RefuseNext(refused);
      api.SaveInt(1, 42);
      ASSERT_TRUE(file->WaitForWrites(1));
      ASSERT_TRUE(Eventually([&] { return Covered(api); }));
      EXPECT_EQ(sv::DecodeSaveFile(file->Writes().at(0)).Ints, (std::vector<std::int32_t>{42}));
    }
    // Once covered, nothing more is written: exactly the refused tries plus one.
    EXPECT_EQ(file->Calls(), refused + 1);
    EXPECT_TRUE(log.Records().empty());
  }
}

TEST(AutoSave, AChangeDuringAWriteCausesOneMoreWrite) {
  auto file = std::make_shared<MemoryFile>();
  sv::SavableAPI api(kContext, file);
  std::promise<void> inWrite;
  std::promise<void> release;
  auto released = release.get_future().share();
  std::atomic<bool> first{true};
  file->OnWrite([&](const Bytes&) {
    if (first.exchange(false)) {
      inWrite.set_value();
      released.wait();
    }
  });
  api.SaveInt(1, 1);
  inWrite.get_future().wait();
  api.SaveInt(1, 2);  // after the snapshot of the write in progress
  release.set_value();
  ASSERT_TRUE(file->WaitForWrites(2));
  ASSERT_TRUE(Eventually([&] { return Covered(api); }));
  const auto writes = file->Writes();
  EXPECT_EQ(sv::DecodeSaveFile(writes.at(0)).Ints, (std::vector<std::int32_t>{1}));
  EXPECT_EQ(sv::DecodeSaveFile(writes.back()).Ints, (std::vector<std::int32_t>{2}));
}

TEST(AutoSave, ASecondStartWarnsAndRunsNoSecondLoop) {
  engine::LogCapture log;
  auto file = std::make_shared<MemoryFile>();
  FakeContainer container;
  sv::SavableThread worker(kContext, file, container);
  worker.StartAutoSave();
  worker.StartAutoSave();
  EXPECT_EQ(log.Count(engine::LogLevel::Warning), 1u);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "Thread is already started"));
  for (int i = 1; i <= 3; ++i) {
    container.Change(i);
    ASSERT_TRUE(file->WaitForWrites(static_cast<std::size_t>(i)));
    ASSERT_TRUE(Eventually([&] { return worker.CurrentSaveTime() == container.SavedTimes(); }));
  }
  EXPECT_EQ(file->WriterThreadCount(), 1u);
}

TEST(AutoSave, DisposeEndsTheLoopWithoutAFinalWrite) {
  auto file = std::make_shared<MemoryFile>();
  FakeContainer container;
  sv::SavableThread worker(kContext, file, container);
  worker.StartAutoSave();
  container.Change(1);
  ASSERT_TRUE(file->WaitForWrites(1));
  worker.Dispose();
  EXPECT_FALSE(worker.IsAutoSave());
  worker.Join();  // returns: the loop has left
  container.Change(2);
  EXPECT_EQ(file->Writes().size(), 1u);
}

// The worker reads the store it serves; destroying the store must wait for a write in progress
// instead of leaving the worker with a dangling store.
TEST(AutoSave, DestroyingTheStoreWaitsForTheWorker) {
  auto file = std::make_shared<MemoryFile>();
  auto api = std::make_unique<sv::SavableAPI>(kContext, file);
  std::promise<void> inWrite;
  std::promise<void> release;
  auto released = release.get_future().share();
  std::atomic<bool> destroyed{false};
  std::atomic<bool> destroyedWhileWriting{false};
  file->OnWrite([&](const Bytes&) {
    inWrite.set_value();
    released.wait();
    destroyedWhileWriting = destroyed.load();
  });
  api->SaveInt(1, 1);
  inWrite.get_future().wait();
  std::thread destroyer([&] {
    api.reset();
    destroyed = true;
  });
  // A destructor that does not wait would finish in this time; the correct one cannot.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(destroyed.load());
  release.set_value();
  destroyer.join();
  EXPECT_TRUE(destroyed.load());
  EXPECT_FALSE(destroyedWhileWriting.load());
  EXPECT_EQ(file->Calls(), 1);
}

TEST(AutoSave, AStoreDestroyedFromItsOwnFileCallbackIsNeverTouchedAgain) {
  auto file = std::make_shared<MemoryFile>();
  auto api = std::make_unique<sv::SavableAPI>(kContext, file);
  std::atomic<bool> destroyed{false};
  file->OnWrite([&](const Bytes&) {
    if (!destroyed.exchange(true)) api.reset();
  });
  api->SaveInt(1, 1);
  while (file->Writes().empty()) std::this_thread::yield();
  // The loop now returns on its own; the sanitizers see any touch of the destroyed store.
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  EXPECT_TRUE(destroyed.load());
  EXPECT_EQ(file->Calls(), 1);
  EXPECT_EQ(file->Paths(), std::vector<std::string>{kContext.SourceFilePath});
}

// Every file the worker writes while the game thread appends, overwrites and deletes must be a
// whole state: each entry's value names its id, and the counts match the arrays.
TEST(AutoSave, SnapshotsAreConsistentUnderConcurrentChanges) {
  auto file = std::make_shared<MemoryFile>();
  std::atomic<int> checked{0};
  std::atomic<int> broken{0};
  file->OnWrite([&](const Bytes& bytes) {
    const sv::DataSource d = sv::DecodeSaveFile(bytes);
    bool ok = d.IntIds.size() == d.CountInts && d.StringIds.size() == d.CountString;
    for (std::size_t i = 0; ok && i < d.IntIds.size(); ++i) ok = d.Ints[i] % 1000 == d.IntIds[i];
    for (std::size_t i = 0; ok && i < d.StringIds.size(); ++i) {
      ok = d.Strings[i] == std::string(d.StringIds[i] % 50, 's');
    }
    if (!ok) ++broken;
    ++checked;
  });
  sv::SavableAPI api(kContext, file);
  std::uint32_t seed = 7;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (int round = 0; checked.load() < 8; ++round) {
    const auto id = static_cast<std::uint16_t>(next() % 400);
    switch (next() % 4) {
      case 0:
        api.SaveInt(id, static_cast<std::int32_t>(id + 1000 * (round % 1000)));
        break;
      case 1:
        api.DeleteInt(id);
        break;
      case 2:
        api.SaveString(id, std::string(id % 50, 's'));
        break;
      default:
        api.DeleteString(id);
    }
    if (round % 64 == 0) std::this_thread::yield();
  }
  ASSERT_TRUE(Eventually([&] { return Covered(api); }));
  EXPECT_EQ(broken.load(), 0);
  EXPECT_EQ(sv::DecodeSaveFile(file->Writes().back()), api.DataSource());
}

// Overwrites of existing numbers take no lock. A game thread that does nothing else must neither
// starve the worker's snapshot nor let it copy a value mid-change.
TEST(AutoSave, NonStopOverwritesStillGetWrittenWhole) {
  auto file = std::make_shared<MemoryFile>();
  sv::SavableAPI api(kContext, file);
  for (std::uint16_t id = 0; id < 64; ++id) {
    api.SaveLong(id, 0);
    api.SaveDouble(id, 0);
  }
  ASSERT_TRUE(Eventually([&] { return Covered(api); }));  // checks start with all 64 in place
  std::atomic<int> checked{0};
  std::atomic<int> broken{0};
  file->OnWrite([&](const Bytes& bytes) {
    const sv::DataSource d = sv::DecodeSaveFile(bytes);
    bool ok = d.CountLong == 64 && d.CountDouble == 64;
    for (std::size_t i = 0; ok && i < d.Longs.size(); ++i) {
      const std::int64_t l = d.Longs[i];
      const double x = d.Doubles[i];
      ok = (l == 0 || l % 1000 == d.LongIds[i]) &&
           (x == static_cast<double>(l) || x == static_cast<double>(l - 64000) || x == 0);
    }
    if (!ok) ++broken;
    ++checked;
  });
  for (std::int64_t round = 1; checked.load() < 5; ++round) {
    const auto id = static_cast<std::uint16_t>(round % 64);
    const std::int64_t v = id + 1000 * round;
    // Doubles follow longs, so a snapshot between the two calls may see a new long beside
    // the double of the round before; each value must still be whole.
    api.SaveLong(id, v);
    EXPECT_EQ(api.GetLong(id), v);
    api.SaveDouble(id, static_cast<double>(v));
  }
  EXPECT_EQ(broken.load(), 0);
}
