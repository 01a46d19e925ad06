/*
 * Stamps, buffers and appends the JSON lines of the data folder's logs. AppendToDataFile first
 * copies a line to each live DataFileLines of that name, then passes it to EventLogWriter. The
 * list of listeners has no lock, so appends and listener lifetimes must stay on one thread.
 */
#include "engine/platform/jsonl_log.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <utility>

#include "engine/core/log.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/event_log_writer.h"

namespace engine::detail {

std::string UtcTimestamp() {
  char text[kUtcTimestampRoom];
  FormatUtcTimestamp(text);
  return text;
}

std::string_view FormatUtcTimestamp(char (&text)[kUtcTimestampRoom]) {
  const auto now = std::chrono::system_clock::now();
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  const int n = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ",
                              utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour,
                              utc.tm_min, utc.tm_sec, static_cast<int>(ms));
  // snprintf returns the length it wanted, so the view is capped at 63 characters, short of the
  // terminator; a failure gives an empty view.
  return {text, n < 0 ? 0 : std::min(static_cast<std::size_t>(n), sizeof text - 1)};
}

namespace {
std::vector<DataFileLines*>& Listeners() {
  static std::vector<DataFileLines*> listeners;
  return listeners;
}
}  // namespace

void AppendToDataFile(std::string_view name, std::string_view line) {
  const std::filesystem::path& folder = DataFolder();
  // Without a folder the listeners get nothing either.
  if (folder.empty()) return;
  for (DataFileLines* listener : Listeners()) {
    // Copied, because `line` may be a view of DataLineBuffer, which the next line overwrites.
    if (listener->name_ == name) listener->lines_.emplace_back(line);
  }
  EventLogWriter::AppendInFolder(folder, name, line);
}

std::string& DataLineBuffer() {
  thread_local std::string line;
  return line;
}

void PrepareDataFile(std::string_view name, std::size_t lineRoom) {
  // Grows the calling thread's buffer only.
  DataLineBuffer().reserve(lineRoom);
  const std::filesystem::path& folder = DataFolder();
  if (folder.empty()) return;
  EventLogWriter::PrepareInFolder(folder, name, lineRoom);
}

}  // namespace engine::detail

namespace engine {

DataFileLines::DataFileLines(std::string name) : name_(std::move(name)) {
  // The list holds this address until the destructor takes it out, so the object must not move.
  detail::Listeners().push_back(this);
}

DataFileLines::~DataFileLines() {
  auto& listeners = detail::Listeners();
  listeners.erase(std::remove(listeners.begin(), listeners.end(), this), listeners.end());
}

}  // namespace engine
