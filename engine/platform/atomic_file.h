#pragma once

#include <filesystem>
#include <string_view>

namespace engine {

// Replaces a file so that a crash or power loss leaves either the old content or the new one:
// a temporary file in the same folder, flushed to disk, then renamed over the target.
// Throws std::system_error naming the file on failure; the old file is then untouched.
// Flushing the folder too makes the rename itself survive a power loss; without it a power loss
// right after the rename may bring the previous content back, which a frequent writer (the save
// worker) accepts for speed.
enum class FolderSync { Yes, No };
void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         FolderSync folderSync = FolderSync::Yes);

// Appends one line and flushes it (JSON-lines logs a person reads).
void AppendLine(const std::filesystem::path& path, std::string_view line);

}  // namespace engine
