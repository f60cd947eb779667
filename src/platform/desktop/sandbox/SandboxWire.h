#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/core/Result.h"
#include "platform/services/PixelBuffer.h"

// What the app and its parser helper say to each other over their socket (SOCK_SEQPACKET: one
// message a record, each with at most one file descriptor). Both sides are built together, so
// the records are plain structs; the app still checks every field, as the helper is whatever
// its parsers became.
namespace Pelmora::Platform::Desktop::Sandbox {

inline constexpr std::uint32_t kRequestMagic = 0x50524551;   // "PREQ"
inline constexpr std::uint32_t kReplyMagic = 0x50524550;     // "PREP"
inline constexpr std::uint32_t kReadyMagic = 0x50524459;     // "PRDY"
inline constexpr std::uint32_t kMoreMagic = 0x504D4F52;      // "PMOR"
inline constexpr std::uint32_t kProgressMagic = 0x50505247;  // "PPRG"
// The descriptor the helper finds its socket at.
inline constexpr int kHelperSocket = 3;
inline constexpr const char* kTestHooksArgument = "--test-hooks";

// A helper started with kTestHooksArgument aborts on an input that begins with the first, and
// never answers one that begins with the second, whatever it was asked to read.
inline constexpr std::string_view kTestCrashInput = "pelmora-test-crash";
inline constexpr std::string_view kTestHangInput = "pelmora-test-hang";

enum class RequestKind : std::uint32_t {
  Texture = 1,
  JpegPreview = 2,
  JpegSize = 3,
  Model = 4,
  // A JPEG decoded while it arrives (Progress below).
  TextureStream = 5,
  // Answered only by a helper started with kTestHooksArgument.
  TestTryEscape = 100,    // tries to open the file named by the input, two sockets, stat
  TestShortPixels = 101,  // claims a picture larger than the memory it hands over
};

// Sent with the input's bytes in a memory file (none when inputSize is 0) and then, when
// slabId is not 0, a slab: a memory file of slabCapacity bytes, sealed against size changes,
// that the app lends for the picture's pixels (ParserSandbox keeps them for reuse: a new memory
// file's pages cost a 24 MP picture a third of its decode). The helper keeps a few slabs mapped
// by their id.
struct Request {
  std::uint32_t magic = kRequestMagic;
  RequestKind kind = RequestKind::Texture;
  std::int32_t maxSide = 0;
  std::uint64_t maxSourcePixels = 0;
  std::uint64_t inputSize = 0;
  // Not 0: the input's memory file is the helper's own of that id, inputCapacity bytes long, which
  // the app writes each input into and the helper keeps mapped (fresh pages, and mapping them,
  // would cost a 24 MP JPEG 7 % more). 0: a memory file for this input alone.
  std::uint64_t inputId = 0;
  std::uint64_t inputCapacity = 0;
  // With inputId 0: where in the file the input begins (a picture the HTTP cache kept, sent in
  // its entry's file rather than copied into a memory file).
  std::uint64_t inputOffset = 0;
  std::uint64_t slabId = 0;
  std::uint64_t slabCapacity = 0;
  char extension[16] = {};  // a model's format, NUL-terminated
};

// A TextureStream request comes with a memory file of inputCapacity bytes (the announced body)
// and no input yet. The app writes the bytes into it as they arrive; the helper, whenever its
// decoder has read all it was told of, asks for more with a Reply whose magic is kMoreMagic and
// whose dataSize is how many bytes it has, and waits for this answer. The helper answers with
// its Reply proper once the picture is decoded or cannot be.
struct Progress {
  enum State : std::uint32_t { More = 0, Ended = 1, Aborted = 2 };
  std::uint32_t magic = kProgressMagic;
  State state = More;
  std::uint64_t available = 0;  // bytes at the start of the memory file that hold the body
};

inline constexpr std::size_t kMaxErrorText = 480;

// The answer, with the result's bytes: a picture's pixels (width x height x 4) at the start of
// the slab when inSlab is set, else in a memory file sealed against size changes; a model
// (ModelWire) in a memory file sealed whole. Also the helper's first message, with
// kReadyMagic, once it is locked down (ok) or when it cannot be (the error says why).
struct Reply {
  std::uint32_t magic = kReplyMagic;
  std::uint32_t ok = 0;
  std::uint32_t inSlab = 0;
  std::int32_t width = 0;  // a picture's size; JpegSize's answer, 0 for none
  std::int32_t height = 0;
  std::uint64_t dataSize = 0;
  std::int32_t errors[4] = {};  // TestTryEscape: each attempt's errno, 0 when it succeeded
  std::uint32_t errorLength = 0;
  char error[kMaxErrorText] = {};

  void SetError(std::string_view text);
  std::string Error() const;
};

// A descriptor that is closed with it.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(Fd&& other) noexcept : fd_(other.Release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = other.Release();
    }
    return *this;
  }
  int Get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset();

 private:
  int fd_ = -1;
};

// One record and up to two descriptors (none: -1). False when the peer is gone.
bool Send(int socket, const void* record, std::size_t size, int fd = -1, int second = -1);
// The next record into `record`: its size, 0 when the peer has gone, -1 on an error or a record
// of another size than `size`. Descriptors that came with it land in `fd` and `second`
// (close-on-exec); any more are closed.
long Receive(int socket, void* record, std::size_t size, Fd& fd, Fd* second = nullptr);

// An anonymous memory file of `size` zero bytes that can be sealed; an invalid Fd on failure.
Fd NewMemoryFile(const char* name, std::size_t size);
// A memory file holding `bytes`, written with write(2) (no page faults on this side).
Result<Fd> MemoryFileWith(std::span<const std::uint8_t> bytes);
// Seals `fd` against size changes, and against writes too when `content` (no writable mapping
// of it may remain then).
bool Seal(int fd, bool content);
// The first `size` bytes of a memory file that is sealed against size changes (and writes, when
// `content`) and holds at least that many, mapped read-only. An error when it is
// not sealed or too short: a helper that could still shrink it would fault its reader. A helper
// that keeps a writable mapping can still change the bytes, which are only ever read as pixels.
Result<void*> MapSealed(int fd, std::size_t size, bool content);
// The same, for as long as the buffer or a copy of it lives; the memory file may be closed after.
Result<PixelBuffer> MapSealedBuffer(int fd, std::size_t size, bool content);

}  // namespace Pelmora::Platform::Desktop::Sandbox
