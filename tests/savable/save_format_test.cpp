/*
 * Pins down the binary layout of a save and how its decoder treats damaged input. Builders fill a
 * DataSource, and the tests compare its encoding with hand-written bytes or decode it back. The
 * layout has seven sections in fixed order (int, uint, long, ulong, float, double, string), each a
 * two-byte count, then the values, then a two-byte id per value; zeros fill the rest. The last
 * tests drive the typed readers directly; these share one cursor, so the order of reads matters.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "savable/byte_readers.h"
#include "savable/savable_api_utils.h"
#include "savable/save_errors.h"
#include "savable/save_format.h"
#include "savable/save_layout.h"
#include "tests/savable/test_support.h"

namespace sv = Template::Scripts::Savable;
using savable_test::Bytes;
using savable_test::Hex;
using savable_test::Padded;

namespace {

// The counts are set by hand because the encoder goes by them, not by the vector sizes; keep both
// in step when adding entries.
sv::DataSource WorkedExample() {
  sv::DataSource d;
  d.CountInts = 1;
  d.IntIds = {5};
  d.Ints = {-1};
  d.CountString = 1;
  d.StringIds = {2};
  d.Strings = {"ab"};
  return d;
}

// 25 bytes: int count 01 00, -1 as four FF bytes, id 05 00; ten zeros for the five empty sections
// in between; then string count 01 00, length 02, "ab" and id 02 00.
Bytes WorkedExampleContent() {
  return Hex({0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x05, 0x00, 0,    0,    0,    0,   0,
              0,    0,    0,    0,    0,    0x01, 0x00, 0x02, 0x61, 0x62, 0x02, 0x00});
}

// The id 0x0102 is stored as 02 01. Neither byte is zero, so tests can find the exact end of the
// content before the zero tail.
sv::DataSource OneString(std::string text) {
  sv::DataSource d;
  d.CountString = 1;
  d.StringIds = {0x0102};
  d.Strings = {std::move(text)};
  return d;
}

// Six empty sections (int .. double) come before the string section.
constexpr std::size_t kStringSection = 12;

}  // namespace

TEST(SaveFileEncoding, WorkedExampleByteForByte) {
  const Bytes file = sv::EncodeSaveFile(WorkedExample());
  EXPECT_EQ(file, Padded(WorkedExampleContent(), 256));
  EXPECT_EQ(sv::DecodeSaveFile(file), WorkedExample());
}

TEST(SaveFileEncoding, EmptyStoreIs256ZeroBytesAndReadsBackEmpty) {
  const Bytes file = sv::EncodeSaveFile(sv::DataSource{});
  EXPECT_EQ(file, Bytes(256, 0));
  EXPECT_EQ(sv::DecodeSaveFile(file), sv::DataSource{});
}

TEST(SaveFileEncoding, FloatIsBinary32LittleEndian) {
  sv::DataSource d;
  d.CountFloat = 1;
  d.FloatIds = {0x0201};
  // 1.5 is 0x3FC00000, stored low byte first as 00 00 C0 3F; the id 0x0201 follows as 01 02.
  d.Floats = {1.5f};
  const Bytes file = sv::EncodeSaveFile(d);
  // int, uint, long and ulong sections are empty: 8 bytes, then the float count.
  EXPECT_EQ(Bytes(file.begin() + 8, file.begin() + 16), Hex({1, 0, 0x00, 0x00, 0xC0, 0x3F, 1, 2}));
}

TEST(SaveFileEncoding, EveryTypeRoundTripsItsExtremes) {
  sv::DataSource d;
  d.CountInts = 2;
  d.IntIds = {1, 65535};
  d.Ints = {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
  d.CountUInts = 1;
  d.UIntIds = {0};
  d.UInts = {0xFFFFFFFFu};
  d.CountLong = 1;
  d.LongIds = {9};
  d.Longs = {std::numeric_limits<std::int64_t>::min()};
  d.CountULong = 1;
  d.ULongIds = {9};
  d.ULongs = {0xFFFFFFFFFFFFFFFFull};
  d.CountFloat = 3;
  d.FloatIds = {1, 2, 3};
  d.Floats = {-0.0f, std::numeric_limits<float>::denorm_min(),
              std::numeric_limits<float>::infinity()};
  d.CountDouble = 2;
  // Ids need not be unique: both entries under id 4 must survive, in order.
  d.DoubleIds = {4, 4};
  d.Doubles = {0.1, -std::numeric_limits<double>::max()};
  d.CountString = 3;
  d.StringIds = {7, 8, 7};
  // Characters of two, three and four bytes, and 300 NUL bytes, which would be lost if the text
  // were treated as NUL-terminated.
  d.Strings = {"", "h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80", std::string(300, '\0')};
  const sv::DataSource back = sv::DecodeSaveFile(sv::EncodeSaveFile(d));
  EXPECT_EQ(back, d);
  // -0.0f == 0.0f holds, so an equality check alone would miss a lost sign.
  EXPECT_TRUE(std::signbit(back.Floats[0]));
}

TEST(SaveFileEncoding, ZeroTailGrowsByDoubling) {
  // One string entry: 14 bytes of counts, 2 of id, then prefix and text.
  struct Case {
    std::size_t textLength;
    std::size_t contentSize;
    std::size_t fileSize;
  };
  // Content is 14 + prefix + text + 2. For 238 characters the prefix takes two bytes: 14 + 2 + 238
  // + 2 = 256 fits exactly and gets no tail. One more character makes 257 and doubles the file to
  // 512.
  const Case cases[] = {
      {0, 17, 256},    {127, 144, 256},  {238, 256, 256},    {239, 257, 512},
      {494, 512, 512}, {495, 513, 1024}, {5000, 5018, 8192},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.textLength);
    const sv::DataSource d = OneString(std::string(c.textLength, 'x'));
    const Bytes file = sv::EncodeSaveFile(d);
    ASSERT_EQ(file.size(), c.fileSize);
    EXPECT_EQ(sv::SaveFileSizeFor(c.contentSize), c.fileSize);
    // The last id sits at the very end of the content; everything after it is zero.
    EXPECT_EQ(file[c.contentSize - 2], 0x02);
    EXPECT_EQ(file[c.contentSize - 1], 0x01);
    for (std::size_t i = c.contentSize; i < file.size(); ++i) ASSERT_EQ(file[i], 0) << i;
    EXPECT_EQ(sv::DecodeSaveFile(file), d);
    // Without its tail, the content reads the same.
    const Bytes content(file.begin(), file.begin() + c.contentSize);
    EXPECT_EQ(sv::DecodeSaveFile(content), d);
    // Both are laid out as a save; a byte more or less of tail is not.
    EXPECT_EQ(sv::SaveLayoutProblem(file), std::nullopt);
    EXPECT_EQ(sv::SaveLayoutProblem(content), std::nullopt);
    Bytes longer = file;
    longer.push_back(0);
    EXPECT_NE(sv::SaveLayoutProblem(longer), std::nullopt);
    // Cutting a one-byte tail would leave the bare content, which is accepted, and with no tail
    // the cut would hit the last id, so only longer tails are tried.
    if (file.size() > c.contentSize + 1) {
      EXPECT_NE(sv::SaveLayoutProblem(Bytes(file.begin(), file.end() - 1)), std::nullopt);
    }
  }
}

TEST(SaveFileEncoding, StringLengthPrefixIsSevenBitsPerByte) {
  struct Case {
    std::size_t length;
    Bytes prefix;
  };
  // The low seven bits come first, and a set high bit says that another byte follows. For 200 that
  // is 0x48 | 0x80 = 0xC8, then 200 >> 7 = 1. The pairs 127/128 and 16383/16384 sit where the
  // prefix grows.
  const Case cases[] = {
      {0, Hex({0x00})},
      {1, Hex({0x01})},
      {127, Hex({0x7F})},
      {128, Hex({0x80, 0x01})},
      {200, Hex({0xC8, 0x01})},
      {16383, Hex({0xFF, 0x7F})},
      {16384, Hex({0x80, 0x80, 0x01})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const Bytes file = sv::EncodeSaveFile(OneString(std::string(c.length, 'a')));
    const auto at = file.begin() + kStringSection + 2;
    EXPECT_EQ(Bytes(at, at + static_cast<std::ptrdiff_t>(c.prefix.size())), c.prefix);
    // The low byte of id 0x0102 must follow directly, so prefix and text together take exactly the
    // expected number of bytes.
    EXPECT_EQ(*(at + static_cast<std::ptrdiff_t>(c.prefix.size() + c.length)), 0x02);
  }
}

TEST(SaveFileEncoding, CountsBoundTheEntriesAndShortArraysFailBeforeAnyByte) {
  sv::DataSource fewer;
  // Count 1 against two entries: only value 10 and id 1 are written, and the second entry is
  // dropped without an error.
  fewer.CountInts = 1;
  fewer.IntIds = {1, 2};
  fewer.Ints = {10, 20};
  const Bytes file = sv::EncodeSaveFile(fewer);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), Hex({1, 0, 10, 0, 0, 0, 1, 0}));

  struct Case {
    const char* name;
    sv::DataSource data;
  };
  // A count larger than either of its vectors throws. The file is a return value, so the caller
  // never gets a partial one.
  sv::DataSource shortValues;
  shortValues.CountULong = 2;
  shortValues.ULongIds = {1, 2};
  shortValues.ULongs = {1};
  sv::DataSource shortIds;
  shortIds.CountString = 1;
  shortIds.Strings = {"x"};
  for (const auto& c : {Case{"ulong values", shortValues}, Case{"string ids", shortIds}}) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(sv::EncodeSaveFile(c.data), std::out_of_range);
  }
}

// Files cut short or produced elsewhere: fixed-width values that do not fit read as 0, counts
// cut off leave their section and all later ones empty.
TEST(SaveFileDecoding, ShortAndOddFilesReadAsTheReadersAllow) {
  sv::DataSource oneIntZero;
  oneIntZero.CountInts = 1;
  oneIntZero.IntIds = {0};
  oneIntZero.Ints = {0};

  sv::DataSource threeLongs;
  threeLongs.CountLong = 3;
  threeLongs.LongIds = {0, 0, 0};
  threeLongs.Longs = {0, 0, 0};

  // Three bytes cannot hold a long, so it reads as 0 and consumes nothing; the id then takes AA BB
  // as 0xBBAA, and the lone CC is too short for the ulong count.
  sv::DataSource cutLong;
  cutLong.CountLong = 1;
  cutLong.Longs = {0};
  cutLong.LongIds = {0xBBAA};

  sv::DataSource cutInts;
  cutInts.CountInts = 2;
  cutInts.Ints = {1, 0};
  cutInts.IntIds = {0, 0};

  // A string section of two entries where only the first string is there: the second reads as
  // empty without consuming, and both ids are missing.
  sv::DataSource cutStrings;
  cutStrings.CountString = 2;
  cutStrings.Strings = {"ab", ""};
  cutStrings.StringIds = {0, 0};
  Bytes cutStringsBytes(kStringSection, 0);
  for (int b : {2, 0, 2, 0x61, 0x62}) cutStringsBytes.push_back(static_cast<std::uint8_t>(b));

  // One int entry whose id has only one of its two bytes: the id reads as 0 and the lone byte
  // cannot hold the uint count either.
  sv::DataSource cutId;
  cutId.CountInts = 1;
  cutId.Ints = {-1};
  cutId.IntIds = {0};

  Bytes trailing = WorkedExampleContent();
  for (int b : {0xFF, 0x13, 0x00, 0x80}) trailing.push_back(static_cast<std::uint8_t>(b));

  struct Case {
    const char* name;
    Bytes bytes;
    sv::DataSource expected;
  };
  const Case cases[] = {
      {"empty file", {}, {}},
      {"one byte", Hex({0x01}), {}},
      {"int count only", Hex({0x01, 0x00}), oneIntZero},
      {"ends after a long count of 3", Hex({0, 0, 0, 0, 3, 0}), threeLongs},
      {"ends 3 bytes into a long value", Hex({0, 0, 0, 0, 1, 0, 0xAA, 0xBB, 0xCC}), cutLong},
      {"second int value cut off", Hex({2, 0, 1, 0, 0, 0}), cutInts},
      {"second string missing", cutStringsBytes, cutStrings},
      {"int id cut in half", Hex({1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x05}), cutId},
      {"trailing bytes after the last id", trailing, WorkedExample()},
      {"worked example without tail", WorkedExampleContent(), WorkedExample()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sv::DecodeSaveFile(c.bytes), c.expected);
  }
}

TEST(SaveFileDecoding, MalformedStringsFailWithWhatAndWhere) {
  // Twelve bytes of empty sections and a string count of 1, so the tail of each case starts at
  // byte 14 with its length prefix.
  Bytes head(kStringSection, 0);
  head.push_back(0x01);
  head.push_back(0x00);
  struct Case {
    const char* name;
    Bytes tail;
    const char* what;
  };
  // Five groups of seven bits make 35, so the fifth byte has room for only four. There 0x08 sets
  // bit 31, which makes a signed 32-bit length negative, and 0x1F also sets bit 32, which does not
  // fit.
  const Case cases[] = {
      {"prefix longer than five bytes", Hex({0x80, 0x80, 0x80, 0x80, 0x80, 0x01}),
       "longer than five bytes"},
      {"negative length", Hex({0x80, 0x80, 0x80, 0x80, 0x08}), "negative string length"},
      {"length over 32 bits", Hex({0xFF, 0xFF, 0xFF, 0xFF, 0x1F}), "does not fit 32 bits"},
      {"prefix cut off", Hex({0x80}), "end of data inside a string length prefix"},
      {"length past the end", Hex({0x05, 0x61, 0x62}), "runs past the end of data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = head;
    file.insert(file.end(), c.tail.begin(), c.tail.end());
    try {
      sv::DecodeSaveFile(file);
      ADD_FAILURE() << "no error";
    } catch (const sv::SaveFormatError& e) {
      // The error points at the start of the prefix, 12 + 2 = 14, even when the trouble shows only
      // later, as with text that runs past the end.
      EXPECT_EQ(e.Offset(), kStringSection + 2);
      EXPECT_NE(std::string(e.what()).find(c.what), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("at byte 14"), std::string::npos) << e.what();
    }
  }
}

TEST(SaveFileDecoding, IllFormedUtf8BecomesReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    const char* name;
    std::string stored;
    std::string read;
  };
  // A valid beginning that breaks off becomes one U+FFFD, so E2 82 before "z" gives one. If the
  // second byte is not allowed after its lead, each byte is replaced separately: ED A0 80 gives
  // three and F4 90 80 80 four.
  const Case cases[] = {
      {"well-formed", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"stray continuation", "a\x80z", "a" + fffd + "z"},
      {"invalid lead", "\xFF", fffd},
      {"truncated at end", "a\xC3", "a" + fffd},
      {"truncated three-byte form counts once", "\xE2\x82z", fffd + "z"},
      {"overlong", "\xC0\xAF", fffd + fffd},
      {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
      {"above U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = sv::EncodeSaveFile(OneString(c.stored));
    EXPECT_EQ(sv::DecodeSaveFile(file).Strings.at(0), c.read);
    EXPECT_EQ(sv::SanitizeUtf8(c.stored), c.read);
  }
}

// Each reader needs its own width; when it is missing, Read() yields the "unable" value and the
// position stays, so a narrower reader after it still gets the bytes.
TEST(ByteReaders, UnableReadsConsumeNothing) {
  const Bytes three = Hex({0x34, 0x12, 0x56});
  sv::BinaryCursor cursor(three);
  sv::UShortReader ushorts(cursor);
  sv::IntReader ints(cursor);
  sv::UIntReader uints(cursor);
  sv::LongReader longs(cursor);
  sv::ULongReader ulongs(cursor);
  sv::FloatReader floats(cursor);
  sv::DoubleReader doubles(cursor);
  sv::StringReader strings(cursor);

  EXPECT_FALSE(ints.IsAbleToRead());
  EXPECT_EQ(ints.Read(), 0);
  EXPECT_EQ(uints.Read(), 0u);
  EXPECT_EQ(longs.Read(), 0);
  EXPECT_EQ(ulongs.Read(), 0u);
  EXPECT_EQ(floats.Read(), 0.0f);
  EXPECT_EQ(doubles.Read(), 0.0);
  EXPECT_EQ(cursor.Position(), 0u);
  EXPECT_TRUE(ushorts.IsAbleToRead());
  // 34 12 reads low byte first as 0x1234 and leaves the single byte 56, too short for another
  // ushort.
  EXPECT_EQ(ushorts.Read(), 0x1234);
  EXPECT_FALSE(ushorts.IsAbleToRead());
  EXPECT_EQ(ushorts.Read(), 0);
  EXPECT_EQ(cursor.Position(), 2u);
  EXPECT_TRUE(strings.IsAbleToRead());                // one byte is enough to try...
  EXPECT_THROW(strings.Read(), sv::SaveFormatError);  // ...and 0x56 declares 86 bytes

  sv::BinaryCursor empty(Bytes{});
  // A string needs at least one byte for its prefix. With none left, Read() returns normally
  // instead of throwing as it did above, where the prefix was there but its text was not.
  sv::StringReader none(empty);
  EXPECT_FALSE(none.IsAbleToRead());
  EXPECT_EQ(none.Read(), "");
}

TEST(ByteReaders, CreateCallsReadCountTimesWithoutAsking) {
  // Yields 10, 20, 30, so the result shows the number and order of the reads. It claims to be
  // unable each time, so a Create that asked first would stop short.
  struct CountingReader : sv::IByteReader<int> {
    int reads = 0;
    int asks = 0;
    int Read() override { return ++reads * 10; }
    bool IsAbleToRead() override {
      ++asks;
      return false;
    }
  } reader;
  EXPECT_EQ(sv::SavableAPIUtils::Create<int>(3, reader), (std::vector<int>{10, 20, 30}));
  EXPECT_EQ(reader.asks, 0);
  EXPECT_TRUE(sv::SavableAPIUtils::Create<int>(0, reader).empty());
}
