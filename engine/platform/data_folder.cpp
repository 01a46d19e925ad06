#include "engine/platform/data_folder.h"

#include <utility>

#include "engine/platform/event_log_writer.h"

namespace engine {

namespace {
std::filesystem::path& Folder() {
  static std::filesystem::path folder;
  return folder;
}
}  // namespace

void SetDataFolder(std::filesystem::path folder) {
  // The logs of the folder the game leaves are written out and closed.
  EventLogWriter::Close();
  Folder() = std::move(folder);
}

const std::filesystem::path& DataFolder() {
  return Folder();
}

}  // namespace engine
