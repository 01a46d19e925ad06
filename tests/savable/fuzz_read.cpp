/*
 * Feeds raw bytes to the save decoder and aborts when a rule is broken. Input is either refused
 * with a SaveFormatError or decoded, checked section by section, then encoded and decoded again to
 * prove the encoding stable.
 */
#include "tests/savable/fuzz_read.h"

#include <cstdlib>
#include <span>

#include "savable/byte_readers.h"
#include "savable/save_errors.h"
#include "savable/save_format.h"
#include "savable/save_layout.h"

namespace sv = Template::Scripts::Savable;

namespace {

// Aborts rather than using assert, so the checks also hold in builds with NDEBUG.
void Require(bool condition) {
  if (!condition) std::abort();
}

template <class T>
void RequireSection(std::uint16_t count, const std::vector<std::uint16_t>& ids,
                    const std::vector<T>& values) {
  Require(ids.size() == count && values.size() == count);
}

}  // namespace

int FuzzReadSaveFile(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  // What the save tools accept as a save, the store reads without an error.
  const bool laidOutAsASave = !sv::SaveLayoutProblem(bytes);
  sv::DataSource d;
  try {
    d = sv::DecodeSaveFile(bytes);
  } catch (const sv::SaveFormatError& e) {
    // The offset must point inside the input, so an empty input may not raise this error at all.
    Require(e.Offset() < size);
    Require(!laidOutAsASave);
    return 0;
  }
  RequireSection(d.CountInts, d.IntIds, d.Ints);
  RequireSection(d.CountUInts, d.UIntIds, d.UInts);
  RequireSection(d.CountLong, d.LongIds, d.Longs);
  RequireSection(d.CountULong, d.ULongIds, d.ULongs);
  RequireSection(d.CountFloat, d.FloatIds, d.Floats);
  RequireSection(d.CountDouble, d.DoubleIds, d.Doubles);
  RequireSection(d.CountString, d.StringIds, d.Strings);
  for (const auto& s : d.Strings) Require(sv::IsValidUtf8(s));

  // Compared as bytes, so NaN payloads count as equal when they are.
  const auto once = sv::EncodeSaveFile(d);
  Require(once.size() == sv::SaveFileSizeFor(once.size()));
  Require(!sv::SaveLayoutProblem(once));
  // The second encoding is compared with the first, not with the input, whose bytes may differ
  // from what the encoder writes.
  const auto twice = sv::EncodeSaveFile(sv::DecodeSaveFile(once));
  Require(once == twice);
  return 0;
}
