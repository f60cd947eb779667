/*
 * Carries fixed-size records and file descriptors between two processes over a socket, and makes,
 * seals and maps the memory files that hold the bulk data. One side fills a file and calls Seal,
 * then passes the descriptor with Send. The other takes it with Receive and maps it through
 * MapSealed, which checks the seals and the size before any byte is read. Descriptors are held in
 * Fd and finished mappings in a PixelBuffer, so early returns close what they hold.
 */
#include "platform/desktop/sandbox/SandboxWire.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Pelmora::Platform::Desktop::Sandbox {
namespace {

constexpr unsigned kSizeSeals = F_SEAL_SHRINK | F_SEAL_GROW;

class Mapping {
 public:
  Mapping(void* address, std::size_t size) : address_(address), size_(size) {}
  ~Mapping() { munmap(address_, size_); }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;

 private:
  void* address_;
  std::size_t size_;
};

}  // namespace

// Longer text is cut: 600 bytes store the first 480, with errorLength 480. No NUL is written, so
// the length alone marks the end.
void Reply::SetError(std::string_view text) {
  errorLength = static_cast<std::uint32_t>(std::min(text.size(), sizeof error));
  std::memcpy(error, text.data(), errorLength);
}

std::string Reply::Error() const {
  // errorLength arrives from the other process, so it is clamped again here; a claim of 5000 still
  // reads only 480 bytes.
  std::string text(error, std::min<std::size_t>(errorLength, sizeof error));
  // The helper's text is outside text: no control characters reach a log line or a panel.
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  return text;
}

void Fd::Reset() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool Send(int socket, const void* record, std::size_t size, int fd, int second) {
  iovec part{const_cast<void*>(record), size};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  const int fds[] = {fd, second};
  // `second` counts only when `fd` is valid: (-1, 7) sends none, (5, -1) one, (5, 7) two.
  const std::size_t count = fd < 0 ? 0 : second < 0 ? 1 : 2;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof fds)] = {};
  if (count > 0) {
    message.msg_control = control;
    message.msg_controllen = CMSG_SPACE(count * sizeof(int));
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(count * sizeof(int));
    std::memcpy(CMSG_DATA(header), fds, count * sizeof(int));
  }
  for (;;) {
    const ssize_t sent = sendmsg(socket, &message, MSG_NOSIGNAL);
    if (sent >= 0) return static_cast<std::size_t>(sent) == size;
    if (errno != EINTR) return false;
  }
}

long Receive(int socket, void* record, std::size_t size, Fd& fd, Fd* second) {
  fd.Reset();
  if (second) second->Reset();
  iovec part{record, size};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  // Room for two descriptors: the kernel closes any more that a peer sends.
  alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t got;
  do got = recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
  while (got < 0 && errno == EINTR);
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); got >= 0 && header; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
    // Two descriptors make cmsg_len CMSG_LEN(8); less CMSG_LEN(0) that leaves 8 bytes, so count is
    // 2.
    const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < count; ++i) {
      int received = -1;
      std::memcpy(&received, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
      // Owned at once, so a descriptor that neither slot takes is closed at the end of this pass.
      Fd taken(received);
      if (!fd)
        fd = std::move(taken);
      else if (second && !*second)
        *second = std::move(taken);
    }
  }
  if (got < 0) return -1;
  if (got == 0) return 0;
  // A longer record is cut to `size` and would pass the length test alone; only MSG_TRUNC shows
  // it. Descriptors already taken stay with the caller.
  if ((message.msg_flags & MSG_TRUNC) || static_cast<std::size_t>(got) != size) return -1;
  return static_cast<long>(got);
}

Fd NewMemoryFile(const char* name, std::size_t size) {
  Fd fd(memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (fd && ftruncate(fd.Get(), static_cast<off_t>(size)) != 0) fd.Reset();
  return fd;
}

Result<Fd> MemoryFileWith(std::span<const std::uint8_t> bytes) {
  Fd fd(memfd_create("pelmora-input", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!fd) return Unexpected(std::string("no memory file: ") + std::strerror(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = write(fd.Get(), bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    // Zero counts as failure too, since retrying without progress could loop forever.
    if (wrote <= 0) return Unexpected(std::string("the memory file takes no more: ") + std::strerror(errno));
    done += static_cast<std::size_t>(wrote);
  }
  return fd;
}

bool Seal(int fd, bool content) {
  // F_SEAL_SEAL bars later seals. The kernel refuses F_SEAL_WRITE while a shared writable mapping
  // exists, so the writer unmaps first.
  return fcntl(fd, F_ADD_SEALS, kSizeSeals | (content ? F_SEAL_WRITE | F_SEAL_SEAL : 0u)) == 0;
}

Result<void*> MapSealed(int fd, std::size_t size, bool content) {
  const unsigned wanted = kSizeSeals | (content ? F_SEAL_WRITE : 0u);
  const int seals = fcntl(fd, F_GET_SEALS);
  if (seals < 0 || (static_cast<unsigned>(seals) & wanted) != wanted)
    return Unexpected("the helper's answer is not sealed");
  // Checked after the seals: with shrinking already barred, the size seen here still holds when
  // the pages are read.
  struct stat info {};
  if (fstat(fd, &info) != 0 || info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) < size)
    return Unexpected("the helper's answer is shorter than it says");
  // mmap rejects a length of zero, so an empty answer succeeds as null, which MapSealedBuffer
  // turns into an empty buffer.
  if (size == 0) return static_cast<void*>(nullptr);
  // Mapped as it is read: mapping a 24 MP picture's pages ahead costs 4 ms on the way to the wall,
  // and a picture shown small is seldom read whole.
  void* address = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  if (address == MAP_FAILED)
    return Unexpected(std::string("the helper's answer cannot be mapped: ") + std::strerror(errno));
  return address;
}

Result<PixelBuffer> MapSealedBuffer(int fd, std::size_t size, bool content) {
  auto address = MapSealed(fd, size, content);
  if (!address) return Unexpected(std::move(address).error());
  if (!*address) return PixelBuffer();
  auto mapping = std::make_shared<const Mapping>(*address, size);
  return PixelBuffer::Lent(static_cast<std::uint8_t*>(*address), size, std::move(mapping), false);
}

}  // namespace Pelmora::Platform::Desktop::Sandbox
