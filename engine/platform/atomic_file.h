#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace engine {

// The file a write to `path` must replace: a chain of symbolic links is followed to its end, so a
// link (to a synced folder, say) stays a link and its target gets the new content. Throws
// std::system_error (ELOOP) for a chain that does not end.
std::filesystem::path ResolveWriteTarget(const std::filesystem::path& path);

// Replaces a file so that a crash or power loss leaves either the old content or the new one:
// a uniquely named temporary file (".NAME.XXXXXX") beside the link-resolved target, flushed to
// disk, given the old file's permissions, then renamed over it. Throws std::system_error naming
// the file and the system's reason on failure; the old file is then untouched.
// The first write of a file in a process also removes temporaries of that file which an
// interrupted write left behind (a temporary another writer is still filling is left alone).
// Flushing the folder too makes the rename itself survive a power loss; without it a power loss
// right after the rename may bring the previous content back, which a frequent writer (the save
// worker) accepts for speed.
// A file that does not exist yet gets `newFileMode`'s permissions.
enum class FolderSync { Yes, No };
void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         FolderSync folderSync = FolderSync::Yes, unsigned newFileMode = 0644);

// Removes stale temporaries of `target` (see above) now. Only names of our own pattern for that
// very file are touched.
void RemoveStaleTemporaries(const std::filesystem::path& target);

// JSON-lines logs a person reads stay small enough to open: past this size the log is renamed
// to NAME.1 (replacing the previous one) and a new one is started.
inline constexpr std::uintmax_t kLogRotateBytes = 4u << 20;

// Appends one line and flushes it, rotating the log first when the line would take it past
// `rotateAt` bytes. A file that does not end in a newline (a line torn by a kill) gets one
// first; a line that would pass the process's file size limit is refused whole (EFBIG).
void AppendLine(const std::filesystem::path& path, std::string_view line,
                std::uintmax_t rotateAt = kLogRotateBytes);

}  // namespace engine
