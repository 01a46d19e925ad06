#include "engine/io/file_stamp.h"

#include <chrono>
#include <string>
#include <unordered_map>

#if defined(__linux__) || defined(__EMSCRIPTEN__)
#include <sys/stat.h>
#define ENGINE_FILE_STAMPS 1
#endif

namespace engine {

namespace {

struct Lookup {
  bool exists = false;
  std::optional<FileStamp> stamp;
};

Lookup LookUp(const std::filesystem::path& file) {
  Lookup found;
#ifdef ENGINE_FILE_STAMPS
  // Well past the coarsest time stamps in use (two seconds on FAT), so that any change made
  // after the stamp lands on a later change time than a settled stamp holds.
  constexpr std::int64_t kSettleNs = 5'000'000'000;
  // The clock is read before the file: a change the stamp does not see happens after it.
  const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return found;
  found.exists = true;
  if (!S_ISREG(st.st_mode)) return found;
  auto ns = [](const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
  };
  FileStamp stamp;
  stamp.device = static_cast<std::uint64_t>(st.st_dev);
  stamp.inode = static_cast<std::uint64_t>(st.st_ino);
  stamp.size = static_cast<std::uint64_t>(st.st_size);
  stamp.modifiedNs = ns(st.st_mtim);
  stamp.changedNs = ns(st.st_ctim);
  stamp.settled = stamp.changedNs < now - kSettleNs;
  found.stamp = stamp;
#else
  std::error_code ec;  // a name too long to look up is not found here; reading it says why
  found.exists = std::filesystem::exists(file, ec);
#endif
  return found;
}

// The look-ups of the scope alive on this thread; null outside one.
thread_local std::unordered_map<std::string, Lookup>* t_seen = nullptr;

const Lookup& Seen(const std::filesystem::path& file, Lookup& scratch) {
  if (!t_seen) return scratch = LookUp(file);
  auto [at, fresh] = t_seen->try_emplace(file.native());
  if (fresh) at->second = LookUp(file);
  return at->second;
}

}  // namespace

std::optional<FileStamp> StampFile(const std::filesystem::path& file) {
  Lookup scratch;
  return Seen(file, scratch).stamp;
}

bool PathExists(const std::filesystem::path& path) {
  Lookup scratch;
  return Seen(path, scratch).exists;
}

LookupScope::LookupScope() : outermost_(t_seen == nullptr) {
  if (outermost_) t_seen = new std::unordered_map<std::string, Lookup>();
}

LookupScope::~LookupScope() {
  if (!outermost_) return;
  delete t_seen;
  t_seen = nullptr;
}

}  // namespace engine
