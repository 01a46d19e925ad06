#include "savable/save_layout.h"

#include <cstddef>

#include "savable/byte_readers.h"
#include "savable/save_errors.h"
#include "savable/save_format.h"

namespace Template::Scripts::Savable {

namespace {

struct Section {
  const char* name;
  std::size_t width;  // of one value; 0 for strings
};

constexpr Section kSections[] = {{"int", 4},   {"uint", 4},   {"long", 8},  {"ulong", 8},
                                 {"float", 4}, {"double", 8}, {"string", 0}};

std::string EndsAt(std::size_t size) {
  return "the file ends at byte " + std::to_string(size);
}

// Where the content ends, or why the sections do not fit the bytes.
std::optional<std::string> WalkSections(BinaryCursor& cursor) {
  const std::size_t size = cursor.Length();
  for (const Section& section : kSections) {
    const std::string name = std::string("its ") + section.name + " section";
    if (!cursor.Has(2)) return EndsAt(size) + " where " + name + " should begin";
    const std::size_t start = cursor.Position();
    const std::size_t count = cursor.ReadUInt16();
    // Each entry takes its id and at least one byte of value, so a count the rest of the file
    // cannot hold is refused before any of it is walked.
    const std::size_t least = count * (section.width == 0 ? 3 : section.width + 2);
    if (!cursor.Has(least)) {
      return name + " declares " + std::to_string(count) + " entries (" + std::to_string(least) +
             (section.width == 0 ? " bytes or more" : " bytes") + " from byte " +
             std::to_string(start + 2) + ") but " + EndsAt(size);
    }
    if (section.width != 0) {
      cursor.Skip(least);
      continue;
    }
    for (std::size_t i = 0; i < count; ++i) {
      try {
        cursor.ReadString();
      } catch (const SaveFormatError& e) {
        return name + ", string " + std::to_string(i + 1) + " of " + std::to_string(count) + ": " +
               e.what();
      }
    }
    if (!cursor.Has(2 * count)) {
      return name + "'s " + std::to_string(count) + " ids (from byte " +
             std::to_string(cursor.Position()) + ") do not fit: " + EndsAt(size);
    }
    cursor.Skip(2 * count);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> SaveLayoutProblem(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return "it is empty";
  BinaryCursor cursor(bytes);
  if (auto problem = WalkSections(cursor)) return problem;
  const std::size_t content = cursor.Position();
  const std::size_t size = bytes.size();
  if (size == content) return std::nullopt;  // a file without its tail reads the same
  const std::size_t whole = SaveFileSizeFor(content);
  if (size != whole) {
    return "its content ends at byte " + std::to_string(content) + ", so a save file would be " +
           std::to_string(content) + " or " + std::to_string(whole) + " bytes long, not " +
           std::to_string(size);
  }
  for (std::size_t i = content; i < size; ++i) {
    if (bytes[i] != 0) {
      return "byte " + std::to_string(i) + " is not 0, but its content ends at byte " +
             std::to_string(content) + " and a save file is all zeros after it";
    }
  }
  return std::nullopt;
}

}  // namespace Template::Scripts::Savable
