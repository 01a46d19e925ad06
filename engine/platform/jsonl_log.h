#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace engine::detail {

// UTC wall-clock time with milliseconds, "2026-12-23T10:55:05.123Z", for lines a person reads.
std::string UtcTimestamp();
// The same, written into `text` without allocating; the view is of `text`.
inline constexpr std::size_t kUtcTimestampRoom = 64;
std::string_view FormatUtcTimestamp(char (&text)[kUtcTimestampRoom]);

// "true" or "false", as JSON writes them.
inline std::string_view JsonBool(bool b) {
  return b ? "true" : "false";
}
// The thread's buffer for a line put together just before it is appended (the writer copies
// it), kept for the next line of any data file: PrepareDataFile makes its room.
std::string& DataLineBuffer();

// Appends one JSON line to `name` in the data folder. Does nothing while no data folder is set;
// a failed write is logged as a warning, never thrown: the platform stand-ins must not stop the
// game because a log file could not be written.
void AppendToDataFile(std::string_view name, std::string_view line);
// Makes ready, at start-up, what the first line of up to `lineRoom` bytes to `name` takes (and
// room for it in DataLineBuffer), so that it allocates nothing in play; the file is neither
// opened nor created, and nothing but the buffer is made while no data folder is set.
void PrepareDataFile(std::string_view name, std::size_t lineRoom);

}  // namespace engine::detail

namespace engine {

// The lines the game sends to one data file (events.jsonl, say) while this lives, one per
// append and as sent, in order: whatever the log's rotation does to the file meanwhile, and
// whether or not the disk took them. Main thread only, like the appends.
class DataFileLines {
 public:
  explicit DataFileLines(std::string name);
  ~DataFileLines();
  DataFileLines(const DataFileLines&) = delete;
  DataFileLines& operator=(const DataFileLines&) = delete;
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  friend void detail::AppendToDataFile(std::string_view name, std::string_view line);
  std::string name_;
  std::vector<std::string> lines_;
};

}  // namespace engine
