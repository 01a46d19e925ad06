#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// RGBA8 pixels, rows top to bottom.
struct Image8 {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// Writes a PNG (replacing the file atomically); false with a reason when it cannot.
bool WritePng(const std::string& path, const Image8& image, std::string* error = nullptr);
// Reads a PNG into RGBA8; throws std::runtime_error.
Image8 ReadPng(const std::string& path);

}  // namespace engine
