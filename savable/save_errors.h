#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace Template::Scripts::Savable {

// Bytes of a save file that cannot be decoded. The offset is the byte where the bad value begins.
class SaveFormatError : public std::runtime_error {
 public:
  SaveFormatError(const std::string& what, std::size_t offset)
      : std::runtime_error(what + " at byte " + std::to_string(offset)), offset_(offset) {}
  std::size_t Offset() const { return offset_; }

 private:
  std::size_t offset_;
};

// Loading a save file failed, from its bytes or from the file system; names the file.
class SaveLoadError : public std::runtime_error {
 public:
  SaveLoadError(const std::string& path, const std::string& reason)
      : std::runtime_error("cannot load save file '" + path + "': " + reason), path_(path) {}
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace Template::Scripts::Savable
