/*
 * Hands each libFuzzer input to FuzzReadSaveFile and returns its result.
 */
#include <cstddef>
#include <cstdint>

#include "tests/savable/fuzz_read.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return FuzzReadSaveFile(data, size);
}
