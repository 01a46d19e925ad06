/*
 * Compares the save code with peers: SQLite for 1,000 int updates, plain system calls for a file
 * write and memcpy for encoding, plus small against large sections for lookups and overwrites.
 * Each benchmark builds its own store and fills it before the timed loop where existing ids are
 * needed. The results reach RatioReporter by benchmark name, and it divides them in pairs after
 * the usual table. A renamed benchmark therefore needs the same change in its registration and in
 * PrintRatios.
 */
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>
#include "bench/support/ratio_reporter.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "savable/file_interface.h"
#include "savable/savable_api.h"
#include "savable/savable_thread.h"
#include "savable/save_format.h"

namespace sv = Template::Scripts::Savable;

namespace {

// A fresh directory for one benchmark, removed with all its contents on destruction. The
// benchmarks declare it before the store that writes into it, so the store is destroyed first and
// the directory goes last.
class ScratchDir {
 public:
  ScratchDir() {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable string
    // and path_ is taken only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "fc_bench_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchDir() {
    // The error_code overload reports a failed removal without throwing a filesystem error, which
    // would end the program if it left a destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string File(const char* name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Takes the bytes and drops them: for timing the game-thread operations alone.
class NullFile final : public sv::IFileInterface {
 public:
  void WriteBytes(const std::string&, const std::vector<std::uint8_t>&) override {}
  std::vector<std::uint8_t> ReadBytes(const std::string&) override { return {}; }
};

// Hands out the same content on each request, as a copy made under the lock. The mutex is mutable
// because DataSource() is const.
class FixedContainer final : public sv::ISavableContainer {
 public:
  explicit FixedContainer(sv::DataSource d) : data_(std::move(d)) {}
  std::uint64_t SavedTimes() const override { return 1; }
  sv::DataSource DataSource() const override {
    std::lock_guard lock(mutex_);
    return data_;
  }

 private:
  mutable std::mutex mutex_;
  sv::DataSource data_;
};

// IntIds and Ints run in parallel, one id and one value per entry, and CountInts has to agree with
// their length. Id 5 holds 15 and the last id, 999, holds 2997.
sv::DataSource ThousandInts() {
  sv::DataSource d;
  for (std::uint16_t id = 0; id < 1000; ++id) {
    d.IntIds.push_back(id);
    d.Ints.push_back(id * 3);
  }
  d.CountInts = 1000;
  return d;
}

void Check(int rc, sqlite3* db, const char* what) {
  // sqlite3_step reports success as DONE or ROW and the other calls as OK, so one test serves them
  // all. The message comes from the connection's latest error, so the check has to come right
  // after the call it judges.
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
  }
}

// The choice an integrator would otherwise make: a key/value table, WAL, synchronous NORMAL,
// one transaction of upserts.
class SqliteStore {
 public:
  explicit SqliteStore(const std::string& path) {
    Check(sqlite3_open(path.c_str(), &db_), db_, "open");
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=NORMAL");
    Exec("CREATE TABLE IF NOT EXISTS kv (id INTEGER PRIMARY KEY, value INTEGER NOT NULL)");
    // Preparing resolves table and column names, so the table must exist by now. A conflict on id
    // turns the insert into an update: later rounds rewrite the same 1,000 rows and the table does
    // not grow.
    Check(sqlite3_prepare_v2(db_,
                             "INSERT INTO kv (id, value) VALUES (?1, ?2) "
                             "ON CONFLICT(id) DO UPDATE SET value = excluded.value",
                             -1, &upsert_, nullptr),
          db_, "prepare");
  }
  ~SqliteStore() {
    // The statement goes first: sqlite3_close refuses to close a connection that still has
    // unfinalized statements.
    sqlite3_finalize(upsert_);
    sqlite3_close(db_);
  }
  void Exec(const char* sql) { Check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), db_, sql); }
  void Upserts(int round) {
    // Without an explicit transaction each upsert would commit by itself, giving 1,000 commits a
    // round instead of one.
    Exec("BEGIN");
    for (int id = 0; id < 1000; ++id) {
      sqlite3_bind_int(upsert_, 1, id);
      // Adding the round changes every row each time: id 7 holds 8 after round 1 and 9 after round
      // 2.
      sqlite3_bind_int(upsert_, 2, id + round);
      Check(sqlite3_step(upsert_), db_, "upsert");
      // A statement that has been stepped must be reset before new values can be bound to it.
      sqlite3_reset(upsert_);
    }
    Exec("COMMIT");
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
};

// --- 1,000 int updates: game-thread time and time until on disk -------------------------------

void GameThread_1000IntUpdates_Ours(benchmark::State& state) {
  ScratchDir dir;
  sv::SavableAPI api(sv::SavableContext{dir.File("slot.bin")},
                     std::make_shared<sv::NativeReadFileInterface>());
  // Creates the ids before timing starts, so the loop below measures overwrites and no first
  // inserts.
  for (std::uint16_t id = 0; id < 1000; ++id) api.SaveInt(id, 0);
  int round = 0;
  for (auto _ : state) {
    ++round;
    // id + round differs from what the previous pass stored, so no call repeats the value already
    // there.
    for (std::uint16_t id = 0; id < 1000; ++id) api.SaveInt(id, id + round);
  }
}

void GameThread_1000IntUpdates_SQLite(benchmark::State& state) {
  ScratchDir dir;
  SqliteStore db(dir.File("slot.db"));
  // Round 0 inserts the rows, so the timed rounds, from 1 on, take the update branch of the
  // upsert.
  db.Upserts(0);
  int round = 0;
  for (auto _ : state) db.Upserts(++round);
}

void UntilOnDisk_1000IntUpdates_Ours(benchmark::State& state) {
  ScratchDir dir;
  sv::SavableAPI api(sv::SavableContext{dir.File("slot.bin")},
                     std::make_shared<sv::NativeReadFileInterface>());
  int round = 0;
  for (auto _ : state) {
    ++round;
    for (std::uint16_t id = 0; id < 1000; ++id) api.SaveInt(id, id + round);
    // Waits until the worker's counter has caught up with the API's. The sleep frees the CPU for
    // the worker, but can add about 200 microseconds or more to the measured time.
    while (api.Worker().CurrentSaveTime() < api.SavedTimes()) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
}

void UntilOnDisk_1000IntUpdates_SQLite(benchmark::State& state) {
  GameThread_1000IntUpdates_SQLite(state);  // the commit returns once the WAL holds the rows
}

// --- the worker's write of a 1,000-entry file against plain system calls ------------------------

void WorkerWrite_1000Entries_Ours(benchmark::State& state) {
  ScratchDir dir;
  FixedContainer container(ThousandInts());
  // The container is declared before the worker, so it is still alive while the worker is
  // destroyed.
  sv::SavableThread worker(sv::SavableContext{dir.File("slot.bin")},
                           std::make_shared<sv::NativeReadFileInterface>(), container);
  // Called directly on the benchmark's thread, so the time has no wait for a poll in it.
  for (auto _ : state) worker.WriteFile();
}

void WorkerWrite_1000Entries_PlainSyscalls(benchmark::State& state) {
  ScratchDir dir;
  const std::string path = dir.File("slot.bin");
  const std::string temporary = path + ".tmp";
  // Encoded once, outside the loop, so this peer pays for the system calls alone.
  const std::vector<std::uint8_t> bytes = sv::EncodeSaveFile(ThousandInts());
  for (auto _ : state) {
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    // The steps run in this order and stop at the first failure; a short write counts as one.
    // fsync comes before rename so that the final name never points at data that has not been
    // flushed.
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        ::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
      state.SkipWithError("plain write failed");
      // SkipWithError only marks the run as failed; leaving the loop is up to the benchmark.
      break;
    }
  }
}

// --- lookups and overwrites of an existing id, small and large sections ------------------------

void GetInt_ExistingId(benchmark::State& state) {
  sv::SavableAPI api(sv::SavableContext{"unused"}, std::make_shared<NullFile>());
  // The argument has to lie between 1 and 65535: 0 would make last wrap to 65535, and 65536 would
  // be cut to 0. For 16, last is 15.
  const auto n = static_cast<std::uint16_t>(state.range(0));
  for (std::uint16_t id = 0; id < n; ++id) api.SaveInt(id, id);
  const std::uint16_t last = n - 1;  // the far end: what a scan would pay most for
  for (auto _ : state) benchmark::DoNotOptimize(api.GetInt(last));
}

void SaveInt_ExistingId(benchmark::State& state) {
  sv::SavableAPI api(sv::SavableContext{"unused"}, std::make_shared<NullFile>());
  const auto n = static_cast<std::uint16_t>(state.range(0));
  for (std::uint16_t id = 0; id < n; ++id) api.SaveInt(id, id);
  const std::uint16_t last = n - 1;
  int v = 0;
  // The counter makes each pass store a value other than the one before it.
  for (auto _ : state) api.SaveInt(last, ++v);
}

// --- encoding a 1 MiB content against memcpy of it ----------------------------------------------

sv::DataSource OneMebibyte() {
  // 65,535 longs (10 bytes each) and 39,321 doubles fill 1,048,574 bytes of content.
  sv::DataSource d;
  for (std::uint32_t i = 0; i < 65535; ++i) {
    d.LongIds.push_back(static_cast<std::uint16_t>(i));
    // Widened before multiplying: the largest product, 65534 * 1000003 = 65,534,196,602, does not
    // fit in 32 bits.
    d.Longs.push_back(static_cast<std::int64_t>(i) * 1000003);
  }
  for (std::uint32_t i = 0; i < 39321; ++i) {
    d.DoubleIds.push_back(static_cast<std::uint16_t>(i));
    d.Doubles.push_back(i * 0.5);
  }
  d.CountLong = 65535;
  d.CountDouble = 39321;
  return d;
}

void Encode_1MiB_Ours(benchmark::State& state) {
  const sv::DataSource d = OneMebibyte();
  for (auto _ : state) {
    // Each pass also allocates and frees the result, whereas the memcpy peer reuses one target
    // buffer.
    auto bytes = sv::EncodeSaveFile(d);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (1 << 20));
}

void Encode_1MiB_Memcpy(benchmark::State& state) {
  // The source is the encoded file itself, so both benchmarks produce the same number of bytes.
  const std::vector<std::uint8_t> source = sv::EncodeSaveFile(OneMebibyte());
  std::vector<std::uint8_t> target(source.size());
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), source.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (1 << 20));
}

// The strings are lookup keys and must equal the reported names, with suffixes such as "/16" or
// "/real_time". Ratio prints nothing for a pair with a missing name, which is also what happens
// when a filter leaves one side out.
class RatioReporter final : public bench::RatioReporter {
 protected:
  void PrintRatios() override {
    Ratio("game thread, 1,000 int updates", "GameThread_1000IntUpdates_Ours",
          "GameThread_1000IntUpdates_SQLite", "target <= 0.01");
    Ratio("until on disk, 1,000 int updates", "UntilOnDisk_1000IntUpdates_Ours/real_time",
          "UntilOnDisk_1000IntUpdates_SQLite/real_time", "bounded by the 100 ms poll");
    // What the game thread pays is not what the player waits for before the values are safe.
    Ratio("ours: until on disk vs game thread", "UntilOnDisk_1000IntUpdates_Ours/real_time",
          "GameThread_1000IntUpdates_Ours", "the worker's write, off the game thread");
    Ratio("worker write, 1,000 entries", "WorkerWrite_1000Entries_Ours/real_time",
          "WorkerWrite_1000Entries_PlainSyscalls/real_time", "target <= 1.5");
    Ratio("GetInt existing id, 10,000 vs 16", "GetInt_ExistingId/10000", "GetInt_ExistingId/16",
          "target <= 2");
    Ratio("SaveInt existing id, 10,000 vs 16", "SaveInt_ExistingId/10000", "SaveInt_ExistingId/16",
          "target <= 2");
    Ratio("encode 1 MiB", "Encode_1MiB_Ours", "Encode_1MiB_Memcpy", "memcpy is the limit");
  }
};

}  // namespace

BENCHMARK(GameThread_1000IntUpdates_Ours);
BENCHMARK(GameThread_1000IntUpdates_SQLite);
// Wall-clock time is needed because the loop mostly sleeps, which CPU time would not count.
// UseRealTime also adds the "/real_time" suffix that PrintRatios looks up.
BENCHMARK(UntilOnDisk_1000IntUpdates_Ours)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(UntilOnDisk_1000IntUpdates_SQLite)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(WorkerWrite_1000Entries_Ours)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(WorkerWrite_1000Entries_PlainSyscalls)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(GetInt_ExistingId)->Arg(16)->Arg(10000);
BENCHMARK(SaveInt_ExistingId)->Arg(16)->Arg(10000);
BENCHMARK(Encode_1MiB_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(Encode_1MiB_Memcpy)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  return bench::RunWithRatios<RatioReporter>(argc, argv);
}
