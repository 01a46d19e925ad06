/*
 * Decodes little-endian numbers and length-prefixed strings from a byte span, and checks or
 * repairs UTF-8. The readers advance a shared cursor, so they must be called in the order the data
 * was laid out. Validation and repair both rely on Sequence, so they agree on what is ill-formed,
 * and ReadString repairs its bytes before returning them.
 */
#include "savable/byte_readers.h"

#include <bit>

#include "savable/save_errors.h"

namespace Template::Scripts::Savable {

namespace {

// Three bytes long, so repair can lengthen a string: a single bad byte becomes three.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Lead byte -> sequence length and the allowed range of the second byte; this is what rules out
// overlong forms, surrogates and code points above U+10FFFF.
struct LeadInfo {
  int length;
  std::uint8_t low;
  std::uint8_t high;
};

LeadInfo Lead(std::uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  // Reached by stray continuation bytes (80 to BF), by C0 and C1, which could only start overlong
  // forms, and by F5 to FF.
  return {0, 0, 0};
}

// Length of the well-formed sequence at i, or 0 with `bad` set to the length of the maximal
// ill-formed subpart that one U+FFFD replaces.
std::size_t Sequence(std::string_view s, std::size_t i, std::size_t& bad) {
  const auto b = static_cast<std::uint8_t>(s[i]);
  if (b < 0x80) return 1;
  const LeadInfo lead = Lead(b);
  bad = 1;
  if (lead.length == 0) return 0;
  if (i + 1 >= s.size()) return 0;
  const auto second = static_cast<std::uint8_t>(s[i + 1]);
  if (second < lead.low || second > lead.high) return 0;
  for (int k = 2; k < lead.length; ++k) {
    // The k bytes accepted so far form the bad part if the next one fails. In E2 82 41 the third
    // byte fails at k = 2, so E2 82 becomes one U+FFFD and 41 is then read as "A".
    bad = static_cast<std::size_t>(k);
    if (i + k >= s.size()) return 0;
    const auto c = static_cast<std::uint8_t>(s[i + k]);
    if (c < 0x80 || c > 0xBF) return 0;
  }
  return static_cast<std::size_t>(lead.length);
}

}  // namespace

bool IsValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t bad = 0;
    const std::size_t n = Sequence(s, i, bad);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string SanitizeUtf8(std::string_view s) {
  if (IsValidUtf8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t bad = 0;
    const std::size_t n = Sequence(s, i, bad);
    if (n == 0) {
      out.append(kReplacement);
      // Sequence sets bad to at least 1 whenever it returns 0, so the loop always moves forward.
      i += bad;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::uint64_t BinaryCursor::ReadLittle(std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t k = 0; k < width; ++k) {
    // The first byte is the lowest: 34 12 gives 0x1234. Widening before the shift matters, because
    // the eighth byte moves by 56 bits.
    value |= static_cast<std::uint64_t>(bytes_[position_ + k]) << (8 * k);
  }
  position_ += width;
  return value;
}

std::string BinaryCursor::ReadString() {
  // Kept so that every error reports where the prefix began, not where reading stopped.
  const std::size_t start = position_;
  std::uint32_t length = 0;
  for (int shift = 0;; shift += 7) {
    if (shift == 35) throw SaveFormatError("string length prefix longer than five bytes", start);
    if (!Has(1)) throw SaveFormatError("end of data inside a string length prefix", start);
    const std::uint8_t b = bytes_[position_++];
    // The fifth byte carries the top four bits; anything above them overflows 32 bits.
    if (shift == 28 && (b & 0x7F) > 0x0F && (b & 0x80) == 0) {
      throw SaveFormatError("string length prefix does not fit 32 bits", start);
    }
    // Seven bits per byte, lowest group first: AC 02 gives 44 + 2 * 128 = 300.
    length |= static_cast<std::uint32_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) break;
  }
  if (length > 0x7FFFFFFFu) {
    throw SaveFormatError(
        "negative string length " + std::to_string(static_cast<std::int32_t>(length)), start);
  }
  // Checked before the view is built, since the length comes from the data itself.
  if (!Has(length)) {
    throw SaveFormatError("string of " + std::to_string(length) +
                              " bytes runs past the end of data (" +
                              std::to_string(Length() - position_) + " bytes left)",
                          start);
  }
  const std::string_view raw(reinterpret_cast<const char*>(bytes_.data() + position_), length);
  position_ += length;
  return SanitizeUtf8(raw);
}

float FloatReader::Decode() {
  // Reinterprets the bits without converting the number: 0x3F800000 becomes 1.0f.
  return std::bit_cast<float>(_reader.ReadUInt32());
}

double DoubleReader::Decode() {
  return std::bit_cast<double>(_reader.ReadUInt64());
}

}  // namespace Template::Scripts::Savable
