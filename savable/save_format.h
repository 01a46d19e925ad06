#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "savable/data_source.h"

namespace Template::Scripts::Savable {

// The file's length for a content of `contentSize` bytes: the smallest of 256, 512, 1024, ...
// that holds it. The bytes after the content are zero.
std::size_t SaveFileSizeFor(std::size_t contentSize);

// Encodes the record: seven sections (int, uint, long, ulong, float, double, string), each a
// ushort count, the values, then the ids; little-endian; then the zero tail. The counts bound
// the entries written; an array shorter than its count throws std::out_of_range, and a string
// too long for its prefix throws std::length_error, both before any byte is produced.
std::vector<std::uint8_t> EncodeSaveFile(const DataSource& data);

// Decodes a whole file with the typed readers on one shared cursor. Short input reads as the
// readers' "unable" values; a malformed string throws SaveFormatError with its byte offset.
DataSource DecodeSaveFile(std::span<const std::uint8_t> bytes);

}  // namespace Template::Scripts::Savable
