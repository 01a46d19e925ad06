#pragma once

#include <cstddef>
#include <cstdint>

// The recordings' reader under fuzzing: anything it is given either reads as a recording whose
// replay is bounded, or fails with an error that names the file and the line.
int FuzzRecording(const std::uint8_t* data, std::size_t size);
