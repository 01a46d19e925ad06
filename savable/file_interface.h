#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Template::Scripts::Savable {

// Whole-file access for the store: the file is always read and written in one call.
class IFileInterface {
 public:
  virtual ~IFileInterface() = default;
  // Replaces the file's whole content, creating it when absent. Throws on failure.
  virtual void WriteBytes(const std::string& filePath, const std::vector<std::uint8_t>& bytes) = 0;
  // All bytes of the file, or none when it does not exist. Throws on any other failure.
  virtual std::vector<std::uint8_t> ReadBytes(const std::string& filePath) = 0;
};

// The platform file system. Writes go to a new file beside the target, are flushed to the disk
// and then renamed over it, so a crash or power loss leaves the old save or the new one and
// never a torn mix. A path that is a symbolic link writes its target, as an in-place overwrite
// would. Errors are std::system_error naming the path.
class NativeReadFileInterface final : public IFileInterface {
 public:
  void WriteBytes(const std::string& filePath, const std::vector<std::uint8_t>& bytes) override;
  std::vector<std::uint8_t> ReadBytes(const std::string& filePath) override;
};

}  // namespace Template::Scripts::Savable
