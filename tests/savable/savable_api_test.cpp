/*
 * Checks the store's saves, gets and deletes through its public calls, with an in-memory file in
 * place of the disk. Most tests build a store, change it, and compare a snapshot of its data with
 * the exact entries expected, order included. They also follow the change counter, which the
 * autosave worker compares with what it has written: saves and deletes raise it, while keeping a
 * default does not. Loading is tested by handing the store encoded or malformed bytes at
 * construction. The last test runs the underlying section helpers with and without an index and
 * requires identical results.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "savable/savable_api.h"
#include "savable/save_errors.h"
#include "savable/save_format.h"
#include "tests/savable/test_support.h"

namespace sv = Template::Scripts::Savable;
using savable_test::Bytes;
using savable_test::Hex;
using savable_test::MemoryFile;

namespace {

// The file is declared before the store because members are initialised in that order and the
// store is built from it. Empty initial bytes give a new, empty store.
struct Store {
  explicit Store(Bytes initial = {})
      : file(std::make_shared<MemoryFile>(std::move(initial))),
        api(sv::SavableContext{"/saves/slot.bin"}, file) {}
  std::shared_ptr<MemoryFile> file;
  sv::SavableAPI api;
};

sv::DataSource Ints(std::vector<std::uint16_t> ids, std::vector<std::int32_t> values) {
  sv::DataSource d;
  // The count is taken before ids is moved from; afterwards its size could no longer be relied on.
  d.CountInts = static_cast<std::uint16_t>(ids.size());
  d.IntIds = std::move(ids);
  d.Ints = std::move(values);
  return d;
}

}  // namespace

TEST(SavableAPI, GetsOnANewStoreReturnDefaultsAndKeepThemWithoutCountingAChange) {
  Store s;
  EXPECT_EQ(s.api.GetInt(4), 0);
  EXPECT_EQ(s.api.GetInt(5, -3), -3);
  EXPECT_EQ(s.api.GetUInt(1, 7u), 7u);
  EXPECT_EQ(s.api.GetLong(1, -1), -1);
  EXPECT_EQ(s.api.GetULong(1, 9), 9u);
  EXPECT_EQ(s.api.GetFloat(1, 2.5f), 2.5);
  EXPECT_EQ(s.api.GetDouble(1, 0.25), 0.25);
  EXPECT_EQ(s.api.GetString(1, "hi"), "hi");
  EXPECT_EQ(s.api.GetString(2), "");
  // Eight gets have each stored their default, yet the counter is still 0, so defaults alone give
  // the worker no reason to write.
  EXPECT_EQ(s.api.SavedTimes(), 0u);

  const sv::DataSource d = s.api.DataSource();
  // Entries stand in the order of the gets that created them.
  EXPECT_EQ(d.IntIds, (std::vector<std::uint16_t>{4, 5}));
  EXPECT_EQ(d.Ints, (std::vector<std::int32_t>{0, -3}));
  EXPECT_EQ(d.CountInts, 2);
  EXPECT_EQ(d.Strings, (std::vector<std::string>{"hi", ""}));
  // A stored default answers later gets, whatever default they pass.
  EXPECT_EQ(s.api.GetInt(5, 100), -3);
}

TEST(SavableAPI, SavesOverwriteInPlaceAppendNewIdsAndCountEveryChange) {
  Store s;
  s.api.SaveInt(3, 30);
  s.api.SaveInt(1, 10);
  s.api.SaveInt(2, 20);
  s.api.SaveInt(3, 33);
  EXPECT_EQ(s.api.DataSource(), Ints({3, 1, 2}, {33, 10, 20}));
  // Three new ids and one overwrite make four changes. The overwrite of id 3 kept its first place.
  EXPECT_EQ(s.api.SavedTimes(), 4u);

  s.api.DeleteInt(1);
  EXPECT_EQ(s.api.DataSource(), Ints({3, 2}, {33, 20}));
  s.api.DeleteInt(99);  // absent: no data change, still a change for the worker
  EXPECT_EQ(s.api.DataSource(), Ints({3, 2}, {33, 20}));
  // Four saves and two deletes, including the one that found nothing.
  EXPECT_EQ(s.api.SavedTimes(), 6u);
  // A deleted id has lost its old place and returns at the end.
  s.api.SaveInt(1, 11);
  EXPECT_EQ(s.api.DataSource(), Ints({3, 2, 1}, {33, 20, 11}));
}

TEST(SavableAPI, EveryTypeHasItsOwnIdSpace) {
  Store s;
  s.api.SaveInt(7, -7);
  s.api.SaveUInt(7, 7u);
  s.api.SaveLong(7, -70000000000);
  // This value is above the largest signed 64-bit number, so it would come back wrong from a
  // signed or floating-point detour.
  s.api.SaveULong(7, 18000000000000000000ull);
  s.api.SaveFloat(7, 0.5f);
  s.api.SaveDouble(7, 1e300);
  s.api.SaveString(7, "seven");
  EXPECT_EQ(s.api.GetInt(7), -7);
  EXPECT_EQ(s.api.GetUInt(7), 7u);
  EXPECT_EQ(s.api.GetLong(7), -70000000000);
  EXPECT_EQ(s.api.GetULong(7), 18000000000000000000ull);
  EXPECT_EQ(s.api.GetFloat(7), 0.5);
  EXPECT_EQ(s.api.GetDouble(7), 1e300);
  EXPECT_EQ(s.api.GetString(7), "seven");

  s.api.DeleteString(7);
  // The absent string is answered with the default, which is stored again under id 7 and so
  // appears in the final snapshot.
  EXPECT_EQ(s.api.GetString(7, "gone"), "gone");
  EXPECT_EQ(s.api.GetInt(7), -7);
  for (auto del : {&sv::SavableAPI::DeleteInt, &sv::SavableAPI::DeleteUInt,
                   &sv::SavableAPI::DeleteLong, &sv::SavableAPI::DeleteULong,
                   &sv::SavableAPI::DeleteFloat, &sv::SavableAPI::DeleteDouble}) {
    (s.api.*del)(7);
  }
  // Seven saves, one string delete and six number deletes make 14; the stored "gone" default is
  // not counted.
  EXPECT_EQ(s.api.SavedTimes(), 14u);
  const sv::DataSource d = s.api.DataSource();
  EXPECT_EQ(d.CountInts + d.CountUInts + d.CountLong + d.CountULong + d.CountFloat + d.CountDouble,
            0);
  EXPECT_EQ(d.StringIds, (std::vector<std::uint16_t>{7}));  // the "gone" default
}

TEST(SavableAPI, GetFloatWidensTheStoredFloat) {
  Store s;
  s.api.SaveFloat(1, 0.1f);
  // The nearest float to 0.1 is slightly larger, and widening it to double keeps that difference.
  EXPECT_EQ(s.api.GetFloat(1), 0.10000000149011612);
  EXPECT_NE(s.api.GetFloat(1), 0.1);
}

TEST(SavableAPI, GetAllIdsOfStringKeepsEntryOrder) {
  Store s;
  s.api.SaveString(3, "c");
  s.api.SaveString(1, "a");
  s.api.SaveString(2, "b");
  EXPECT_EQ(s.api.GetAllIdsOfString(), (std::vector<std::uint16_t>{3, 1, 2}));
}

TEST(SavableAPI, StoredStringsAreWellFormedUtf8) {
  Store s;
  // The byte FF cannot occur in UTF-8. It is stored as the replacement character U+FFFD, which
  // encodes as EF BF BD.
  s.api.SaveString(1, "ok\xFF");
  EXPECT_EQ(s.api.GetString(1), "ok\xEF\xBF\xBD");
}

// Only a damaged file has repeated ids: gets and saves act on the first entry, deletes on the
// last.
TEST(SavableAPI, RepeatedIdsFromADamagedFile) {
  // The damaged state is encoded directly, since saving through the store would overwrite the
  // first 0 and not add a second.
  sv::DataSource damaged = Ints({0, 4, 0}, {1, 2, 3});
  Store s(sv::EncodeSaveFile(damaged));
  EXPECT_EQ(s.api.GetInt(0), 1);
  s.api.SaveInt(0, 9);
  EXPECT_EQ(s.api.DataSource(), Ints({0, 4, 0}, {9, 2, 3}));
  // Removes the third entry, value 3. The first must stay reachable, so the next delete finds it
  // and only id 4 is left.
  s.api.DeleteInt(0);
  EXPECT_EQ(s.api.DataSource(), Ints({0, 4}, {9, 2}));
  s.api.DeleteInt(0);
  EXPECT_EQ(s.api.DataSource(), Ints({4}, {2}));
  EXPECT_EQ(s.api.GetInt(0, 5), 5);
}

TEST(SavableAPI, LoadsTheFileItIsGiven) {
  // These 25 bytes lack the zero padding of a written file, and loading accepts them all the same.
  Bytes content = Hex({0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x05, 0x00, 0,    0,    0,    0,   0,
                       0,    0,    0,    0,    0,    0x01, 0x00, 0x02, 0x61, 0x62, 0x02, 0x00});
  Store s(content);
  EXPECT_EQ(s.api.GetInt(5), -1);
  EXPECT_EQ(s.api.GetString(2), "ab");
  EXPECT_EQ(s.api.SavedTimes(), 0u);
}

TEST(SavableAPI, ALoadErrorFailsConstructionAndNamesFileAndPlace) {
  // Twelve zero bytes are the counts of six empty number sections. The string section then
  // declares one string of length 9 but holds a single byte. The length is at offset 12 + 2 = 14,
  // the place the error must name.
  Bytes malformed(12, 0);
  for (int b : {0x01, 0x00, 0x09, 0x61}) malformed.push_back(static_cast<std::uint8_t>(b));
  auto bad = std::make_shared<MemoryFile>(malformed);
  try {
    sv::SavableAPI api(sv::SavableContext{"/saves/slot.bin"}, bad);
    ADD_FAILURE() << "constructed";
  } catch (const sv::SaveLoadError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("/saves/slot.bin"), std::string::npos) << what;
    EXPECT_NE(what.find("at byte 14"), std::string::npos) << what;
  }

  auto unreadable = std::make_shared<MemoryFile>();
  unreadable->FailReads();
  try {
    sv::SavableAPI api(sv::SavableContext{"/saves/slot.bin"}, unreadable);
    ADD_FAILURE() << "constructed";
  } catch (const sv::SaveLoadError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("/saves/slot.bin"), std::string::npos) << what;
    EXPECT_NE(what.find("permission denied"), std::string::npos) << what;
  }
  // No write was attempted for either file, so a failed load cannot overwrite the save it could
  // not read.
  EXPECT_EQ(bad->Calls() + unreadable->Calls(), 0);
}

TEST(SavableAPI, ASixtyFiveThousandFiveHundredThirtySixthIdIsRefused) {
  Store s;
  // Fills the section with ids 0 to 65534, which is 65535 entries, the most a 16-bit count can
  // express.
  for (std::uint32_t id = 0; id < 65535; ++id) {
    s.api.SaveInt(static_cast<std::uint16_t>(id), static_cast<std::int32_t>(id));
  }
  const std::uint64_t before = s.api.SavedTimes();
  try {
    s.api.SaveInt(65535, 1);
    ADD_FAILURE() << "accepted";
  } catch (const std::length_error& e) {
    EXPECT_NE(std::string(e.what()).find("int section is full"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("65535"), std::string::npos) << e.what();
  }
  // The refusal comes before the change is counted, so the worker sees nothing new to write.
  EXPECT_EQ(s.api.SavedTimes(), before);
  EXPECT_EQ(s.api.GetInt(65535, 4), 4);  // answered, but there is no room to keep it
  s.api.SaveInt(65534, -1);              // existing ids still update
  s.api.SaveString(65535, "other types have room");

  const sv::DataSource d = s.api.DataSource();
  EXPECT_EQ(d.CountInts, 65535);
  EXPECT_EQ(d.IntIds.size(), 65535u);
  // A completely full section must survive encoding and decoding too. Its last entry is id 65534,
  // updated to -1 above.
  const sv::DataSource back = sv::DecodeSaveFile(sv::EncodeSaveFile(d));
  EXPECT_EQ(back.Ints.back(), -1);
  EXPECT_EQ(back.Strings, (std::vector<std::string>{"other types have room"}));
}

TEST(SavableAPI, AStoppedStoreStillAnswersFromMemory) {
  Store s;
  // Only the autosave loop ends here; the data stays usable.
  s.api.Dispose();
  s.api.SaveInt(1, 2);
  EXPECT_EQ(s.api.GetInt(1), 2);
  EXPECT_FALSE(s.api.Worker().IsAutoSave());
}

// The index that saves and gets use must agree with plain scans through every kind of change.
TEST(SavableAPIUtils, IndexedAndScanningSectionsAgree) {
  std::uint16_t countA = 0, countB = 0;
  std::vector<std::uint16_t> idsA, idsB;
  std::vector<int> valuesA, valuesB;
  sv::IdIndex index;
  std::uint32_t seed = 12345;
  // Unsigned arithmetic wraps at 32 bits, and the fixed seed makes each run perform the same
  // sequence of operations.
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (int step = 0; step < 5000; ++step) {
    // With only 40 ids over 5000 steps, operations often meet ids that are already present, and
    // deletes shift what the index has recorded.
    const auto id = static_cast<std::uint16_t>(next() % 40);
    const int value = static_cast<int>(next() % 1000);
    switch (next() % 3) {
      case 0:
        sv::SavableAPIUtils::Update(countA, idsA, valuesA, id, value, &index);
        sv::SavableAPIUtils::Update(countB, idsB, valuesB, id, value);
        break;
      case 1:
        sv::SavableAPIUtils::Delete(idsA, valuesA, countA, id, &index);
        sv::SavableAPIUtils::Delete(idsB, valuesB, countB, id);
        break;
      default:
        ASSERT_EQ(sv::SavableAPIUtils::GetValue(countA, idsA, valuesA, id, value, &index),
                  sv::SavableAPIUtils::GetValue(countB, idsB, valuesB, id, value));
    }
    // Comparing after each step stops the test at the first operation where the two differ.
    ASSERT_EQ(countA, countB);
    ASSERT_EQ(idsA, idsB);
    ASSERT_EQ(valuesA, valuesB);
    ASSERT_EQ(countA, idsA.size());
  }
}
