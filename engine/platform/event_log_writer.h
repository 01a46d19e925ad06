#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/platform/atomic_file.h"

namespace engine {

// The JSON-lines logs of the data folder (events.jsonl and its kin), each kept open once written
// to instead of opened and closed for every line. Once WriteLogsInBackground() was called, the
// lines are handed to a thread of their own, as the preferences are, so that a frame never waits
// for the disk. Either way the files are what AppendLine makes of the same lines: each line ends
// in a newline, a file that does not end in one gets one before the next line, a line that would
// pass the process's file size limit is refused whole, and a log is renamed to NAME.1 (replacing
// the previous one) and started anew when a line would take it past `rotateAt` bytes. A file
// renamed or removed by someone else is opened anew at its name. A failed write is logged as a
// warning (from the game's thread, at its next line or flush), never thrown: a log must not stop
// the game.
class EventLogWriter {
 public:
  // Appends `line` (without its newline) to `file`.
  static void Append(const std::filesystem::path& file, std::string_view line,
                     std::uintmax_t rotateAt = kLogRotateBytes);
  // Appends `line` to the file `name` in `folder` (a plain file name), as the same line to
  // `folder / name` does; once the log is open and warm it allocates nothing.
  static void AppendInFolder(const std::filesystem::path& folder, std::string_view name,
                             std::string_view line, std::uintmax_t rotateAt = kLogRotateBytes);
  // Makes ready, at start-up, the log `name` in `folder` for lines of up to `lineRoom` bytes,
  // without opening or creating it: where the name leads is looked up now, and the buffers its
  // first line takes on both sides of the writer's thread are made, so that line allocates
  // nothing either. A log that is already open keeps its file.
  static void PrepareInFolder(const std::filesystem::path& folder, std::string_view name,
                              std::size_t lineRoom);
  // Returns once every line appended so far is in its file (or failed to get there).
  static void Flush();
  // Flushes, then closes every open log: the data folder is about to change, or a tool wants
  // the files to itself.
  static void Close();
  // From now on lines are written by the writer's thread (on), or at once again, once every line
  // handed to the thread is written (off). The browser build has no threads: there every line
  // is written at once.
  static void WriteInBackground(bool on);
};

}  // namespace engine
