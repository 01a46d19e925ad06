#pragma once

#include <cstddef>
#include <cstdint>

// Entry points shared by the libFuzzer targets and the suite's corpus replay.
int FuzzSceneFile(const std::uint8_t* data, std::size_t size);
int FuzzPreferences(const std::uint8_t* data, std::size_t size);
