#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace engine {

// What the file system says about a regular file: which file it is, its size and when it last
// changed. Levels and their assets are read again on every load; a reader that keeps what it
// read with the stamp taken just before can skip the next read when the stamp is the same.
// Modification times are coarse (a clock tick, or worse) and can be set back, so a stamp is
// only trusted when it is `settled`: the file's change time, which every write and every
// metadata change moves to "now" and nothing sets back, was already a while ago when the stamp
// was taken. A file written within that while is read every time, whatever its size and times.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;
  std::int64_t changedNs = 0;
  bool settled = false;

  // The same file, unchanged since `earlier` was taken, if `earlier` was settled.
  bool Vouches(const FileStamp& earlier) const {
    return earlier.settled && device == earlier.device && inode == earlier.inode &&
           size == earlier.size && modifiedNs == earlier.modifiedNs &&
           changedNs == earlier.changedNs;
  }
};

// The stamp of a regular file; nothing for anything else, a file that cannot be looked up, or a
// platform without these times (a reader then reads every time).
std::optional<FileStamp> StampFile(const std::filesystem::path& file);

// Whether anything (a file, a folder) is at `path`, by the same one look-up as its stamp.
bool PathExists(const std::filesystem::path& path);

// While one is alive on a thread, each path is looked up once on it: the scene loader holds one
// for a load, in which many objects name the same few files and the folders a name may be in.
// A load sees each of its files as it was at its first look-up; the next load looks again.
// Scopes nest: the outermost one keeps what is seen.
class LookupScope {
 public:
  LookupScope();
  ~LookupScope();
  LookupScope(const LookupScope&) = delete;
  LookupScope& operator=(const LookupScope&) = delete;

 private:
  bool outermost_;
};

}  // namespace engine
