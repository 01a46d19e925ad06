#include "engine/platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/platform/unique_fd.h"

namespace engine {

namespace {

[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& path,
                       int error = errno) {
  throw std::system_error(error, std::generic_category(), what + " '" + path.string() + "'");
}

void WriteAll(int fd, std::string_view bytes, const std::filesystem::path& path) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("cannot write", path);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::filesystem::path FolderOf(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

std::string TemporaryPrefix(const std::filesystem::path& target) {
  // Built piece by piece: GCC 12's -O2 flags the chained operator+ with a false -Wrestrict.
  std::string prefix = ".";
  prefix += target.filename().string();
  prefix += ".";
  return prefix;
}

// mkstemp's six characters.
bool IsTemporaryOf(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix) return false;
  for (const char c : name.substr(prefix.size())) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) return false;
  }
  return true;
}

// Every writer holds an exclusive lock on its temporary until the rename is done, so a
// temporary whose lock can be taken belongs to nobody alive.
void RemoveIfStale(const std::filesystem::path& candidate) {
  UniqueFd fd(::open(candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return;
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return;
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return;
  // The name must still be the file we locked (a writer may have renamed it away meanwhile).
  struct stat named {};
  if (::lstat(candidate.c_str(), &named) != 0) return;
  if (named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) return;
  ::unlink(candidate.c_str());
}

// Temporaries are swept once per file and process: the first write is when a crash of an
// earlier run can have left some, and a frequent writer pays no folder scan afterwards.
bool FirstWriteOf(const std::filesystem::path& target) {
  static std::mutex mutex;
  static std::set<std::string> swept;
  std::lock_guard lock(mutex);
  return swept.insert(target.string()).second;
}

// A new temporary beside `target`, created and locked. A sweeper of another process may unlink
// a temporary in the moment between its creation and its lock; then another one is made.
int CreateTemporary(const std::filesystem::path& target, std::filesystem::path& created) {
  const std::string pattern = (FolderOf(target) / (TemporaryPrefix(target) + "XXXXXX")).string();
  for (int attempt = 0;; ++attempt) {
    std::string name = pattern;
    UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
    if (fd.get() < 0) Fail("cannot create a temporary file beside", target);
    struct stat info {};
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 && ::fstat(fd.get(), &info) == 0 &&
        info.st_nlink > 0) {
      created = name;
      return fd.release();
    }
    if (attempt == 8) Fail("cannot hold a temporary file beside", target, EBUSY);
  }
}

}  // namespace

std::filesystem::path ResolveWriteTarget(const std::filesystem::path& start) {
  namespace fs = std::filesystem;
  fs::path path = start;
  for (int hops = 0;; ++hops) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (!fs::is_symlink(status)) return path;
    if (hops == 40) Fail("too many levels of symbolic links at", start, ELOOP);
    const fs::path link = fs::read_symlink(path, ec);
    if (ec) Fail("cannot follow the link", path, ec.value());
    path = link.is_absolute() ? link : FolderOf(path) / link;
  }
}

void RemoveStaleTemporaries(const std::filesystem::path& target) {
  const std::filesystem::path folder = FolderOf(target);
  const std::string prefix = TemporaryPrefix(target);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> candidates;
  while (const dirent* entry = ::readdir(dir)) {
    if (IsTemporaryOf(entry->d_name, prefix)) candidates.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  for (const std::string& name : candidates) RemoveIfStale(folder / name);
}

void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         FolderSync folderSync, unsigned newFileMode) {
  const std::filesystem::path target = ResolveWriteTarget(path);
  if (FirstWriteOf(target)) RemoveStaleTemporaries(target);
  std::filesystem::path tmp;
  UniqueFd fd(CreateTemporary(target, tmp));
  try {
    // The new content keeps the old file's permissions (a private save stays private); a new
    // file is readable by its owner's tools, like any the game writes, unless asked otherwise.
    struct stat old {};
    const mode_t mode = ::stat(target.c_str(), &old) == 0
                            ? (old.st_mode & 07777)
                            : static_cast<mode_t>(newFileMode & 07777);
    if (::fchmod(fd.get(), mode) != 0) Fail("cannot set the permissions of", tmp);
    WriteAll(fd.get(), bytes, tmp);
    if (::fsync(fd.get()) != 0) Fail("cannot flush", tmp);
    if (::rename(tmp.c_str(), target.c_str()) != 0) Fail("cannot replace", target);
  } catch (...) {
    ::unlink(tmp.c_str());
    throw;
  }
  // Closing drops the lock only now, after the rename: until then the temporary is in use.
  if (::close(fd.release()) != 0) Fail("cannot close", target);
  if (folderSync == FolderSync::No) return;
  UniqueFd dir(::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

void AppendLine(const std::filesystem::path& path, std::string_view line, std::uintmax_t rotateAt) {
  const std::filesystem::path target = ResolveWriteTarget(path);
  std::string text(line);
  text.push_back('\n');
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
      static_cast<std::uintmax_t>(info.st_size) + text.size() > rotateAt) {
    std::filesystem::path previous = target;
    previous += ".1";
    if (::rename(target.c_str(), previous.c_str()) != 0) Fail("cannot rotate", target);
  }
  UniqueFd fd(::open(target.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  if (fd.get() < 0) Fail("cannot open", target);
  // A line an earlier run left torn (a kill or a full disk in the middle of it) stays a line of
  // its own: the new one must not be joined onto it.
  struct stat opened {};
  const off_t size = ::fstat(fd.get(), &opened) == 0 ? opened.st_size : 0;
  if (size > 0) {
    char last = '\n';
    if (::pread(fd.get(), &last, 1, size - 1) == 1 && last != '\n') text.insert(0, "\n");
  }
  // Under a file size limit only part of the line would fit: refused whole instead.
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<std::uintmax_t>(size) + text.size() > limit.rlim_cur) {
    Fail("cannot write", target, EFBIG);
  }
  WriteAll(fd.get(), text, target);
}

}  // namespace engine
