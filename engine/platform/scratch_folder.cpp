#include "engine/platform/scratch_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/platform/unique_fd.h"

namespace engine {

namespace {

// mkdtemp's six characters after "PREFIX-".
bool IsScratchName(std::string_view name, const std::string& prefix) {
  if (name.size() != prefix.size() + 7 || name.substr(0, prefix.size()) != prefix ||
      name[prefix.size()] != '-') {
    return false;
  }
  for (const char c : name.substr(prefix.size() + 1)) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) return false;
  }
  return true;
}

// Written inside a folder once it is held. A folder without it is not known to follow the lock
// (a run of an older build, or one in the moment before its lock) and is never swept.
constexpr const char* kHeldMark = ".freezecatch-scratch";

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

ScratchFolder::ScratchFolder(const std::string& prefix) {
  const std::string pattern =
      (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // A sweeper of another run may find the new folder in the moment before it is locked and
  // remove it; the lock then lands on a removed folder, which is seen, and another one is made.
  for (int attempt = 0;; ++attempt) {
    std::string name = pattern;
    if (!::mkdtemp(name.data())) {
      throw std::system_error(errno, std::generic_category(), "cannot create a scratch folder");
    }
    UniqueFd fd(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat held {};
    struct stat named {};
    if (fd.get() >= 0 && ::flock(fd.get(), LOCK_EX) == 0 && ::fstat(fd.get(), &held) == 0 &&
        held.st_nlink > 0 && ::lstat(name.c_str(), &named) == 0 && SameFile(held, named)) {
      UniqueFd mark(::openat(fd.get(), kHeldMark, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
      path_ = name;
      lock_ = fd.release();
      return;
    }
    if (attempt == 8) {
      throw std::system_error(EBUSY, std::generic_category(),
                              "cannot hold a scratch folder in " + pattern);
    }
  }
}

ScratchFolder::~ScratchFolder() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
  ::close(lock_);
}

std::size_t RemoveStaleScratchFolders(const std::string& prefix) {
  std::error_code ec;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  if (ec) return 0;
  std::vector<std::string> candidates;
  if (DIR* dir = ::opendir(temp.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      if (IsScratchName(entry->d_name, prefix)) candidates.emplace_back(entry->d_name);
    }
    ::closedir(dir);
  }
  std::size_t removed = 0;
  for (const std::string& name : candidates) {
    const std::filesystem::path folder = temp / name;
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) continue;
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0 || opened.st_uid != ::geteuid()) continue;
    struct stat mark {};
    if (::fstatat(fd.get(), kHeldMark, &mark, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(mark.st_mode)) {
      continue;
    }
    // A live run holds its folder's lock until it has removed the folder.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    struct stat named {};
    if (::lstat(folder.c_str(), &named) != 0 || !SameFile(opened, named)) continue;
    if (std::filesystem::remove_all(folder, ec) > 0 && !ec) ++removed;
  }
  return removed;
}

}  // namespace engine
