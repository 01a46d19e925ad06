#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Template::Scripts::Savable {

// The in-memory image of the save file. For each type the count matches the length of its id
// array and of its value array; entry i is (ids[i], values[i]); entries keep the order in which
// they were added, which is also their order in the file. Id spaces are per type.
struct DataSource {
  std::uint16_t CountInts = 0;
  std::uint16_t CountUInts = 0;
  std::uint16_t CountLong = 0;
  std::uint16_t CountULong = 0;
  std::uint16_t CountFloat = 0;
  std::uint16_t CountDouble = 0;
  std::uint16_t CountString = 0;

  std::vector<std::uint16_t> IntIds;
  std::vector<std::int32_t> Ints;
  std::vector<std::uint16_t> UIntIds;
  std::vector<std::uint32_t> UInts;
  std::vector<std::uint16_t> LongIds;
  std::vector<std::int64_t> Longs;
  std::vector<std::uint16_t> ULongIds;
  std::vector<std::uint64_t> ULongs;
  std::vector<std::uint16_t> FloatIds;
  std::vector<float> Floats;
  std::vector<std::uint16_t> DoubleIds;
  std::vector<double> Doubles;
  std::vector<std::uint16_t> StringIds;
  std::vector<std::string> Strings;

  // Field-wise; floats compare by value, so a NaN entry makes two records unequal.
  bool operator==(const DataSource&) const = default;
};

// Where the store keeps its file. The integrating code chooses the path; there is no default.
struct SavableContext {
  std::string SourceFilePath;
};

// The largest number of entries one type can hold: its count is 16 bits wide in the file.
inline constexpr std::size_t kMaxEntriesPerType = 65535;

}  // namespace Template::Scripts::Savable
