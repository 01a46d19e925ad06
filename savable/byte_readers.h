#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Template::Scripts::Savable {

// A little-endian reader over the whole file's bytes. All readers of one file share one cursor,
// so each read moves the position the next reader starts from.
class BinaryCursor {
 public:
  explicit BinaryCursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t Position() const { return position_; }
  std::size_t Length() const { return bytes_.size(); }
  bool Has(std::size_t count) const { return count <= bytes_.size() - position_; }

  // Callers check Has() first; these never read past the end.
  std::uint16_t ReadUInt16() { return static_cast<std::uint16_t>(ReadLittle(2)); }
  std::uint32_t ReadUInt32() { return static_cast<std::uint32_t>(ReadLittle(4)); }
  std::uint64_t ReadUInt64() { return ReadLittle(8); }
  void Skip(std::size_t count) { position_ += count; }

  // A 7-bit length prefix and that many UTF-8 bytes. Ill-formed UTF-8 becomes U+FFFD; a
  // malformed prefix or a length past the end throws SaveFormatError.
  std::string ReadString();

 private:
  std::uint64_t ReadLittle(std::size_t width);

  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

// Replaces every maximal ill-formed subsequence with U+FFFD, as decoders of UTF-8 commonly do.
// Well-formed text comes back unchanged.
std::string SanitizeUtf8(std::string_view bytes);
bool IsValidUtf8(std::string_view bytes);

// Reads one value type from the shared cursor. When too few bytes remain, Read() returns the
// type's "unable" value and consumes nothing, so a later, narrower reader can still use them.
template <class T>
class IByteReader {
 public:
  virtual ~IByteReader() = default;
  virtual T Read() = 0;
  virtual bool IsAbleToRead() = 0;
};

// One fixed-width reader per type; the width is what IsAbleToRead() asks for.
template <class T, std::size_t Width>
class FixedWidthReader : public IByteReader<T> {
 public:
  explicit FixedWidthReader(BinaryCursor& reader) : _reader(reader) {}

  T Read() override {
    if (!IsAbleToRead()) return T{};
    return Decode();
  }
  bool IsAbleToRead() override { return _reader.Has(Width); }

 protected:
  virtual T Decode() = 0;
  BinaryCursor& _reader;
};

class UShortReader final : public FixedWidthReader<std::uint16_t, 2> {
 public:
  using FixedWidthReader::FixedWidthReader;

 protected:
  std::uint16_t Decode() override { return _reader.ReadUInt16(); }
};

class IntReader final : public FixedWidthReader<std::int32_t, 4> {
 public:
  using FixedWidthReader::FixedWidthReader;

 protected:
  std::int32_t Decode() override { return static_cast<std::int32_t>(_reader.ReadUInt32()); }
};

class UIntReader final : public FixedWidthReader<std::uint32_t, 4> {
 public:
  using FixedWidthReader::FixedWidthReader;

 protected:
  std::uint32_t Decode() override { return _reader.ReadUInt32(); }
};

class LongReader final : public FixedWidthReader<std::int64_t, 8> {
 public:
  using FixedWidthReader::FixedWidthReader;

 protected:
  std::int64_t Decode() override { return static_cast<std::int64_t>(_reader.ReadUInt64()); }
};

class ULongReader final : public FixedWidthReader<std::uint64_t, 8> {
 public:
  using FixedWidthReader::FixedWidthReader;

 protected:
  std::uint64_t Decode() override { return _reader.ReadUInt64(); }
};

class FloatReader final : public FixedWidthReader<float, 4> {
 public:
  using FixedWidthReader::FixedWidthReader;

 protected:
  float Decode() override;
};

class DoubleReader final : public FixedWidthReader<double, 8> {
 public:
  using FixedWidthReader::FixedWidthReader;

 protected:
  double Decode() override;
};

// Needs only the first prefix byte to try; a string that then does not fit is a format error,
// not an "unable" read.
class StringReader final : public IByteReader<std::string> {
 public:
  explicit StringReader(BinaryCursor& reader) : _reader(reader) {}

  std::string Read() override {
    if (!IsAbleToRead()) return std::string();
    return _reader.ReadString();
  }
  bool IsAbleToRead() override { return _reader.Has(1); }

 private:
  BinaryCursor& _reader;
};

}  // namespace Template::Scripts::Savable
