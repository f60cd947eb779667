#include "platform/desktop/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace Pelmora::Platform::Desktop {

namespace {

// Named by process and thread: a thread writes one file at a time, so no other writer, in this
// run or another, meets the same name while it is in use, and one left by a run that died is
// simply written over.
std::filesystem::path TemporaryBeside(const std::filesystem::path& path) {
  std::filesystem::path temporary = path;
  temporary += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(::gettid());
  return temporary;
}

Unexpected<std::string> CannotWrite(const std::filesystem::path& path, const std::string& why) {
  return Unexpected("cannot write " + path.string() + ": " + why);
}

}  // namespace

Result<void> WriteFileAtomically(const std::filesystem::path& path, const FileFiller& fill, AtomicFileOptions options) {
  const std::filesystem::path temporary = TemporaryBeside(path);
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, options.ownerOnly ? 0600 : 0666);
  if (fd < 0) return CannotWrite(path, std::strerror(errno));
  // A file left behind by a run that died keeps its mode when opened again.
  if (options.ownerOnly) ::fchmod(fd, 0600);
  Result<void> written;
  if (std::FILE* file = ::fdopen(fd, "wb")) {
    written = fill(file);
    if (std::fclose(file) != 0 && written) written = Unexpected(std::string(std::strerror(errno)));
  } else {
    written = Unexpected(std::string(std::strerror(errno)));
    ::close(fd);
  }
  std::error_code ec;
  if (written) std::filesystem::rename(temporary, path, ec);
  if (written && ec) written = Unexpected(ec.message());
  if (written) return {};
  std::filesystem::remove(temporary, ec);
  return CannotWrite(path, written.error());
}

Result<void> WriteFileAtomically(const std::filesystem::path& path, std::initializer_list<std::string_view> pieces,
                                 AtomicFileOptions options) {
  return WriteFileAtomically(
      path,
      [&](std::FILE* file) -> Result<void> {
        for (const std::string_view piece : pieces)
          if (std::fwrite(piece.data(), 1, piece.size(), file) != piece.size()) return Unexpected(std::strerror(errno));
        return {};
      },
      options);
}

}  // namespace Pelmora::Platform::Desktop
