/*
 * Holds one process-wide folder path that starts empty; DataFolder() returns a reference, so later
 * changes show through it.
 */
#include "engine/platform/data_folder.h"

#include <utility>

namespace engine {

namespace {
std::filesystem::path& Folder() {
  static std::filesystem::path folder;
  return folder;
}
}  // namespace

void SetDataFolder(std::filesystem::path folder) {
  Folder() = std::move(folder);
}

const std::filesystem::path& DataFolder() {
  return Folder();
}

}  // namespace engine
