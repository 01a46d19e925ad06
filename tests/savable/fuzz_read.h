#pragma once

#include <cstddef>
#include <cstdint>

// Reads arbitrary bytes as a save file. Decoding either fails with a format error or yields a
// record that encodes and decodes back to itself; anything else aborts.
int FuzzReadSaveFile(const std::uint8_t* data, std::size_t size);
