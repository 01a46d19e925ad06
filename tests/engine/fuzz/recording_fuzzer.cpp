/*
 * Passes each libFuzzer input to FuzzRecording, where an escaping exception means failure.
 */
#include "tests/engine/fuzz/recording_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return FuzzRecording(data, size);
}
