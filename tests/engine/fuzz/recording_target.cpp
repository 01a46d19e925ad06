/*
 * Reads arbitrary bytes as a recording and throws std::logic_error when a rule is broken; a
 * RecordingError that starts with the given file name is a pass.
 */
#include "tests/engine/fuzz/recording_target.h"

#include <sstream>
#include <stdexcept>
#include <string>

#include "app/replay/recording_format.h"

int FuzzRecording(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    const app::Recording rec = app::ReadRecording(in, "fuzz.rec");
    // However the lines are spaced, a replay plays no more frames than they allow.
    const std::uint64_t lines = rec.frames.size() + rec.digests.size() + 1;
    // With 2 frames and 1 digest, lines is 4, so end.frame may reach 4 * kMaxFramesBetweenLines.
    if (rec.end.frame > lines * app::Recording::kMaxFramesBetweenLines) {
      throw std::logic_error("a replay longer than its lines allow");
    }
  } catch (const app::RecordingError& e) {
    if (std::string(e.what()).rfind("fuzz.rec:", 0) != 0) {
      throw std::logic_error(std::string("error without a place: ") + e.what());
    }
  }
  return 0;
}
