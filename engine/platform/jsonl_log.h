#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace engine::detail {

// UTC wall-clock time with milliseconds, "2026-12-23T10:55:05.123Z", for lines a person reads.
std::string UtcTimestamp();

// Appends one JSON line to `name` in the data folder. Does nothing while no data folder is set;
// a failed write is logged as a warning, never thrown: the platform stand-ins must not stop the
// game because a log file could not be written.
void AppendToDataFile(std::string_view name, std::string_view line);

}  // namespace engine::detail
