/*
 * Encodes RGBA8 images to PNG in memory before touching the disk, and decodes PNG files back into
 * the same packed layout. Writing reports failure through its return value and the optional error
 * string, while reading throws.
 */
#include "engine/render/png.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <stdexcept>
#include <string>

#include "engine/platform/atomic_file.h"

namespace engine {

bool WritePng(const std::string& path, const Image8& image, std::string* error) {
  std::string bytes;
  const auto append = [](void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                               static_cast<std::size_t>(size));
  };
  // Needs rgba to hold width * height * 4 bytes, as the stride leaves no padding between rows. The
  // bytes collect in memory, so a failed encode leaves an existing file untouched.
  if (!stbi_write_png_to_func(append, &bytes, image.width, image.height, 4, image.rgba.data(),
                              image.width * 4)) {
    if (error) *error = path + ": cannot encode the PNG";
    return false;
  }
  try {
    WriteFileAtomically(path, bytes);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
  return true;
}

Image8 ReadPng(const std::string& path) {
  int w = 0, h = 0, n = 0;
  // Asking for 4 channels makes stb expand grey or RGB files to RGBA, so the buffer is w * h * 4
  // bytes whatever n says.
  unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
  if (!data) throw std::runtime_error(path + ": cannot read the PNG");
  Image8 image;
  image.width = w;
  image.height = h;
  image.rgba.assign(data, data + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  stbi_image_free(data);
  return image;
}

}  // namespace engine
