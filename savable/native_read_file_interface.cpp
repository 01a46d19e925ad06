/*
 * Reads and writes whole files by path, keeping no state between calls. Reading opens the path,
 * checks the type on that same descriptor, then collects bytes until end of file; writing is left
 * to the engine's atomic writer. Failed system calls while reading end in Fail, except a missing
 * file and an interrupted read.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "engine/platform/atomic_file.h"
#include "engine/platform/unique_fd.h"
#include "savable/file_interface.h"

namespace Template::Scripts::Savable {

namespace {

[[noreturn]] void Fail(const std::string& action, const std::string& path, int error) {
  throw std::system_error(error, std::generic_category(), action + " '" + path + "'");
}

}  // namespace

std::vector<std::uint8_t> NativeReadFileInterface::ReadBytes(const std::string& filePath) {
  // Without O_NONBLOCK, opening a named pipe waits for a writer that may never come: what is not
  // a regular file is refused below, not waited on.
  engine::UniqueFd fd(::open(filePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return {};
    Fail("cannot open", filePath, errno);
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) Fail("cannot inspect", filePath, errno);
  // fstat succeeded, so errno says nothing here and EINVAL is supplied instead.
  if (!S_ISREG(info.st_mode)) Fail("not a regular file:", filePath, EINVAL);

  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  for (;;) {
    // A full buffer would make read ask for zero bytes and return 0, which looks like end of file.
    // For 100 bytes: read 100, grow to 4196, read 0, trim to 100.
    if (done == bytes.size()) bytes.resize(bytes.size() + 4096);  // the file may have grown
    const ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      // Interrupted before any byte arrived, so done still marks the right place to resume.
      if (errno == EINTR) continue;
      Fail("cannot read", filePath, errno);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

void NativeReadFileInterface::WriteBytes(const std::string& filePath,
                                         const std::vector<std::uint8_t>& bytes) {
  engine::WriteFileAtomically(
      filePath, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
      engine::FolderSync::No);
}

}  // namespace Template::Scripts::Savable
