#pragma once

#include <filesystem>

namespace engine {

// The folder the game writes its preferences and readable logs to. Set once by the app at start
// (the resolved `--data-dir`); empty until then, and the platform stand-ins write no files while
// it is empty, so tests and tools never litter the user's folder.
void SetDataFolder(std::filesystem::path folder);
const std::filesystem::path& DataFolder();

}  // namespace engine
