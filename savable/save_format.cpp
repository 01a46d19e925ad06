/*
 * Turns a DataSource record into the bytes of a save file and back. Encoding checks that the
 * arrays cover their counts, works out the exact content size, and only then lets a Writer fill a
 * zeroed buffer, so the size sums and the writing code must agree byte for byte. Decoding moves
 * one shared cursor through the same seven sections, which makes their order, and values before
 * ids within each, part of the format on both sides.
 */
#include "savable/save_format.h"

#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "savable/byte_readers.h"
#include "savable/savable_api_utils.h"

namespace Template::Scripts::Savable {

namespace {

constexpr std::size_t kFirstCapacity = 256;

// Counts the bytes of the length prefix that Writer::String emits: seven bits per byte, and one
// byte even for length 0. For 300 the loop shifts once, to 2, and the result is 2. The two loops
// must change together.
std::size_t PrefixSize(std::size_t length) {
  std::size_t n = 1;
  while (length >= 0x80) {
    length >>= 7;
    ++n;
  }
  return n;
}

template <class T>
void CheckSection(const char* type, std::uint16_t count, const std::vector<std::uint16_t>& ids,
                  const std::vector<T>& values) {
  // Only arrays that are too short are refused; entries beyond the count are accepted and not
  // written.
  if (ids.size() < count || values.size() < count) {
    throw std::out_of_range(std::string("save record: ") + type + " section counts " +
                            std::to_string(count) + " entries but holds " +
                            std::to_string(ids.size()) + " ids and " +
                            std::to_string(values.size()) + " values");
  }
}

// Advances a bare output pointer without checking bounds, so the buffer must already have room for
// everything written.
class Writer {
 public:
  explicit Writer(std::uint8_t* out) : out_(out) {}

  void UInt16(std::uint16_t v) { Little(v, 2); }

  // Fixed-width values and ids go out as one block on little-endian hosts.
  template <class T>
  void Block(const T* values, std::size_t count) {
    if constexpr (std::endian::native == std::endian::little) {
      // The data() of an empty vector may be null, which memcpy must not be given even for zero
      // bytes.
      if (count != 0) std::memcpy(out_, values, count * sizeof(T));
      out_ += count * sizeof(T);
    } else {
      for (std::size_t i = 0; i < count; ++i) {
        if constexpr (sizeof(T) == 2)
          Little(values[i], 2);
        else if constexpr (sizeof(T) == 4)
          Little(std::bit_cast<std::uint32_t>(values[i]), 4);
        else
          Little(std::bit_cast<std::uint64_t>(values[i]), 8);
      }
    }
  }

  void String(const std::string& s) {
    std::size_t length = s.size();
    // The low seven bits go first, with the high bit set while more follow; 300 becomes 0xAC,
    // 0x02.
    while (length >= 0x80) {
      *out_++ = static_cast<std::uint8_t>(length | 0x80);
      length >>= 7;
    }
    *out_++ = static_cast<std::uint8_t>(length);
    if (!s.empty()) std::memcpy(out_, s.data(), s.size());
    out_ += s.size();
  }

 private:
  void Little(std::uint64_t v, int width) {
    for (int k = 0; k < width; ++k) *out_++ = static_cast<std::uint8_t>(v >> (8 * k));
  }

  std::uint8_t* out_;
};

template <class T>
void WriteSection(Writer& w, std::uint16_t count, const std::vector<std::uint16_t>& ids,
                  const std::vector<T>& values) {
  w.UInt16(count);
  if constexpr (std::is_same_v<T, std::string>) {
    for (std::size_t i = 0; i < count; ++i) w.String(values[i]);
  } else {
    w.Block(values.data(), count);
  }
  w.Block(ids.data(), count);
}

}  // namespace

std::size_t SaveFileSizeFor(std::size_t contentSize) {
  // A content that exactly fills a capacity keeps it: 256 stays 256, while 257 gives 512.
  std::size_t capacity = kFirstCapacity;
  while (capacity < contentSize) capacity *= 2;
  return capacity;
}

std::vector<std::uint8_t> EncodeSaveFile(const DataSource& d) {
  CheckSection("int", d.CountInts, d.IntIds, d.Ints);
  CheckSection("uint", d.CountUInts, d.UIntIds, d.UInts);
  CheckSection("long", d.CountLong, d.LongIds, d.Longs);
  CheckSection("ulong", d.CountULong, d.ULongIds, d.ULongs);
  CheckSection("float", d.CountFloat, d.FloatIds, d.Floats);
  CheckSection("double", d.CountDouble, d.DoubleIds, d.Doubles);
  CheckSection("string", d.CountString, d.StringIds, d.Strings);

  // Sized exactly up front so the buffer is allocated once, already zero-filled for the tail.
  std::size_t size = 7 * 2;
  // Each entry takes its value's width plus 2 bytes of id. With the 14 bytes of counts, two ints
  // and one double make 14 + 12 + 10 = 36.
  size += std::size_t{d.CountInts} * 6 + std::size_t{d.CountUInts} * 6;
  size += std::size_t{d.CountLong} * 10 + std::size_t{d.CountULong} * 10;
  size += std::size_t{d.CountFloat} * 6 + std::size_t{d.CountDouble} * 10;
  size += std::size_t{d.CountString} * 2;
  for (std::size_t i = 0; i < d.CountString; ++i) {
    const std::size_t length = d.Strings[i].size();
    // The limit is the largest signed 32-bit value, which keeps the prefix to five bytes at most.
    // Indexing both arrays here relies on the string CheckSection having passed.
    if (length > 0x7FFFFFFFu) {
      throw std::length_error("save record: string id " + std::to_string(d.StringIds[i]) +
                              " is longer than a save file can hold");
    }
    size += PrefixSize(length) + length;
  }

  std::vector<std::uint8_t> file(SaveFileSizeFor(size), 0);
  Writer w(file.data());
  WriteSection(w, d.CountInts, d.IntIds, d.Ints);
  WriteSection(w, d.CountUInts, d.UIntIds, d.UInts);
  WriteSection(w, d.CountLong, d.LongIds, d.Longs);
  WriteSection(w, d.CountULong, d.ULongIds, d.ULongs);
  WriteSection(w, d.CountFloat, d.FloatIds, d.Floats);
  WriteSection(w, d.CountDouble, d.DoubleIds, d.Doubles);
  WriteSection(w, d.CountString, d.StringIds, d.Strings);
  return file;
}

DataSource DecodeSaveFile(std::span<const std::uint8_t> bytes) {
  BinaryCursor cursor(bytes);
  UShortReader ushorts(cursor);
  DataSource d;

  // The reads share one position, so their order decides which bytes each receives: count, then
  // values, then ids, as WriteSection lays them out.
  auto section = [&](auto&& reader, std::uint16_t& count, auto& values,
                     std::vector<std::uint16_t>& ids) {
    count = ushorts.Read();
    values = SavableAPIUtils::Create(count, reader);
    ids = SavableAPIUtils::Create(count, ushorts);
  };
  section(IntReader(cursor), d.CountInts, d.Ints, d.IntIds);
  section(UIntReader(cursor), d.CountUInts, d.UInts, d.UIntIds);
  section(LongReader(cursor), d.CountLong, d.Longs, d.LongIds);
  section(ULongReader(cursor), d.CountULong, d.ULongs, d.ULongIds);
  section(FloatReader(cursor), d.CountFloat, d.Floats, d.FloatIds);
  section(DoubleReader(cursor), d.CountDouble, d.Doubles, d.DoubleIds);
  section(StringReader(cursor), d.CountString, d.Strings, d.StringIds);
  return d;
}

}  // namespace Template::Scripts::Savable
