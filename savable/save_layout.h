#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace Template::Scripts::Savable {

// A save file carries no signature, so whether some bytes are one is decided from the layout
// alone: seven sections whose counts, values and ids all fit, then either nothing or the zero
// tail that fills the content up to the size the writer gives it (256, 512, ... bytes). A text
// file, or any other file, almost never ends exactly there.
//
// Returns why `bytes` are not laid out as a save file ("its int section declares 25928 entries
// (155568 bytes from byte 2) but the file ends at byte 612"), or nothing when they are. The
// store's own reading does not use this: it reads whatever it is given as far as it goes.
std::optional<std::string> SaveLayoutProblem(std::span<const std::uint8_t> bytes);

}  // namespace Template::Scripts::Savable
