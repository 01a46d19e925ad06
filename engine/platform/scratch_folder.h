#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace engine {

// A data folder for a run that must not touch a player's progress (and for tools and benches):
// new under the system temp folder as PREFIX-XXXXXX, made by mkdtemp so nothing planted there is
// reused, held (an exclusive lock on the folder itself) while it lives, and removed with all it
// holds when the holder goes away.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& prefix = "freezecatch");
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  int lock_ = -1;
};

// Removes the PREFIX-XXXXXX folders in the system temp folder that no live holder keeps: those
// a killed run left behind. Only real folders of ours, named by that very pattern and marked as
// held by a ScratchFolder, are touched; a link, someone else's folder, a folder a run still
// holds, and one an older build made (which held no lock, so may still be in use) are left
// alone. Returns how many were removed.
std::size_t RemoveStaleScratchFolders(const std::string& prefix = "freezecatch");

}  // namespace engine
