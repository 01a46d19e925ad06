#include "engine/io/file_stamp.h"

#include <chrono>

#if defined(__linux__) || defined(__EMSCRIPTEN__)
#include <sys/stat.h>
#define ENGINE_FILE_STAMPS 1
#endif

namespace engine {

std::optional<FileStamp> StampFile(const std::filesystem::path& file) {
#ifdef ENGINE_FILE_STAMPS
  // Well past the coarsest time stamps in use (two seconds on FAT), so that any change made
  // after the stamp lands on a later change time than a settled stamp holds.
  constexpr std::int64_t kSettleNs = 5'000'000'000;
  // The clock is read before the file: a change the stamp does not see happens after it.
  const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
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
  return stamp;
#else
  (void)file;
  return std::nullopt;
#endif
}

}  // namespace engine
