// The parser helper: reads the pictures and models the app hands it, one request at a time,
// locked down (Lockdown.h) from before the first. Started by ParserSandbox, its socket at
// kHelperSocket; it ends when that socket closes.
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/assimp/AssimpModelImporter.h"
#include "platform/desktop/image/DecodeSteps.h"
#include "platform/desktop/image/TextureDecoder.h"
#include "platform/desktop/sandbox/ModelWire.h"
#include "platform/desktop/sandbox/SandboxWire.h"
#include "platform/desktop/sandbox/helper/Lockdown.h"

namespace Pelmora::Platform::Desktop::Sandbox {
namespace {

// Assimp recurses per level of a model's records; the importer's worker in the app has 32 MiB.
constexpr std::size_t kStackBytes = 64u << 20;

// Pixels in memory files, so that the finished texture can be handed over as it lies.
class SharedPixels {
 public:
  PixelBuffer Allocate(std::size_t size) {
    Fd fd = NewMemoryFile("pelmora-pixels", size);
    void* address = fd ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.Get(), 0) : MAP_FAILED;
    if (address == MAP_FAILED) return std::vector<std::uint8_t>(size);  // handed over as a copy
    auto block = std::make_shared<Block>(std::move(fd), static_cast<std::uint8_t*>(address), size);
    blocks_.push_back(block);
    std::erase_if(blocks_, [](const std::weak_ptr<Block>& b) { return b.expired(); });
    return PixelBuffer::Lent(block->data, size, block, true);
  }

  // The memory file behind `pixels`, when they are in one of this store's; it is unmapped here
  // once the last buffer that lends it goes.
  Fd Take(const PixelBuffer& pixels) {
    for (auto& weak : blocks_)
      if (auto block = weak.lock(); block && block->data == pixels.data()) return std::move(block->fd);
    return Fd();
  }

 private:
  struct Block {
    Block(Fd fd, std::uint8_t* data, std::size_t size) : fd(std::move(fd)), data(data), size(size) {}
    ~Block() { munmap(data, size); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    Fd fd;
    std::uint8_t* data;
    std::size_t size;
  };
  std::vector<std::weak_ptr<Block>> blocks_;
};

// `bytes` in a new sealed memory file.
Fd SealedCopy(std::span<const std::uint8_t> bytes) {
  Fd fd = NewMemoryFile("pelmora-answer", bytes.size());
  if (!fd) return fd;
  if (!bytes.empty()) {
    void* address = mmap(nullptr, bytes.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd.Get(), 0);
    if (address == MAP_FAILED) return Fd();
    std::memcpy(address, bytes.data(), bytes.size());
    munmap(address, bytes.size());
  }
  return Seal(fd.Get()) ? std::move(fd) : Fd();
}

Reply Failed(std::string_view why) {
  Reply reply;
  reply.SetError(why);
  return reply;
}

Reply Picture(TextureDecodeResult (*decode)(std::span<const std::uint8_t>, const TextureDecodeOptions&),
              std::span<const std::uint8_t> input, const TextureDecodeOptions& options, Fd& out) {
  SharedPixels store;
  TextureDecodeResult decoded = [&] {
    ScopedPixelAllocator scope([&](std::size_t size) { return store.Allocate(size); });
    return decode(input, options);
  }();
  if (!decoded) return Failed(decoded.error());
  Reply reply;
  reply.ok = 1;
  reply.width = (*decoded)->width;
  reply.height = (*decoded)->height;
  reply.dataSize = (*decoded)->rgba.size();
  Fd taken = store.Take((*decoded)->rgba);
  const bool copied = !taken;
  out = copied ? SealedCopy((*decoded)->rgba) : std::move(taken);
  decoded = Unexpected(std::string());  // unmapped: a memory file with a writable mapping cannot be sealed
  if (!out || (!copied && !Seal(out.Get())))
    return Failed("The picture decoder could not hand the picture over: " + std::string(std::strerror(errno)));
  return reply;
}

Reply Model(std::span<const std::uint8_t> input, const Request& request, Fd& out) {
  const std::string extension(request.extension, strnlen(request.extension, sizeof request.extension));
  auto model = AssimpModelImporter::ReadInProcess(
      std::string_view(reinterpret_cast<const char*>(input.data()), input.size()), extension);
  if (!model) return Failed(model.error());
  const auto bytes = WriteModel(*model);
  out = SealedCopy(bytes);
  if (!out) return Failed("The model reader could not hand the model over: " + std::string(std::strerror(errno)));
  Reply reply;
  reply.ok = 1;
  reply.dataSize = bytes.size();
  return reply;
}

// Each attempt's errno, 0 when it succeeded.
Reply TryEscape(std::span<const std::uint8_t> input) {
  const std::string path(input.begin(), input.end());
  auto outcome = [](int result) {
    const int error = result < 0 ? errno : 0;
    if (result >= 0) close(result);
    return error;
  };
  Reply reply;
  reply.ok = 1;
  reply.errors[0] = outcome(open(path.c_str(), O_RDONLY));
  reply.errors[1] = outcome(socket(AF_INET, SOCK_STREAM, 0));
  reply.errors[2] = outcome(socket(AF_UNIX, SOCK_STREAM, 0));
  struct stat info {};
  reply.errors[3] = stat(path.c_str(), &info) == 0 ? 0 : errno;
  return reply;
}

bool StartsWith(std::span<const std::uint8_t> input, std::string_view marker) {
  return input.size() >= marker.size() && std::memcmp(input.data(), marker.data(), marker.size()) == 0;
}

Reply Handle(const Request& request, std::span<const std::uint8_t> input, bool testHooks, Fd& out) {
  const TextureDecodeOptions options{request.maxSide, request.maxSourcePixels};
  if (testHooks && StartsWith(input, kTestCrashInput)) std::abort();
  if (testHooks && StartsWith(input, kTestHangInput))
    for (;;) {
      const timespec second{1, 0};
      nanosleep(&second, nullptr);
    }
  switch (request.kind) {
    case RequestKind::Texture:
      return Picture(DecodeTextureInProcess, input, options, out);
    case RequestKind::JpegPreview:
      return Picture(DecodeJpegPreviewInProcess, input, options, out);
    case RequestKind::JpegSize: {
      Reply reply;
      reply.ok = 1;
      if (const auto size = JpegPreviewSizeInProcess(input, options)) {
        reply.width = size->width;
        reply.height = size->height;
      }
      return reply;
    }
    case RequestKind::Model:
      return Model(input, request, out);
    default:
      break;
  }
  if (!testHooks) return Failed("The parser helper was asked for something it does not do.");
  switch (request.kind) {
    case RequestKind::TestTryEscape:
      return TryEscape(input);
    case RequestKind::TestShortPixels: {
      out = NewMemoryFile("pelmora-pixels", 4096);
      if (out) Seal(out.Get());
      Reply reply;
      reply.ok = 1;
      reply.width = reply.height = 1024;
      reply.dataSize = 4096;
      return reply;
    }
    default:
      return Failed("The parser helper was asked for something it does not do.");
  }
}

void* Serve(void* hooks) {
  const bool testHooks = *static_cast<bool*>(hooks);
  const int socket = kHelperSocket;
  Reply ready;
  ready.magic = kReadyMagic;
  if (auto locked = LockDown(); !locked) {
    ready.SetError(locked.error());
    Send(socket, &ready, sizeof ready);
    return nullptr;
  }
  ready.ok = 1;
  if (!Send(socket, &ready, sizeof ready)) return nullptr;
  for (;;) {
    Request request;
    Fd file;
    if (Receive(socket, &request, sizeof request, file) <= 0 || request.magic != kRequestMagic) return nullptr;
    const std::size_t size = request.inputSize;
    void* mapped = size > 0 && file ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.Get(), 0) : nullptr;
    file.Reset();
    Fd out;
    Reply reply;
    if (mapped == MAP_FAILED || (size > 0 && !mapped))
      reply = Failed("The parser helper could not read its input: " + std::string(std::strerror(errno)));
    else
      reply = Handle(request, {static_cast<const std::uint8_t*>(mapped), mapped ? size : 0}, testHooks, out);
    if (mapped && mapped != MAP_FAILED) munmap(mapped, size);
    if (!Send(socket, &reply, sizeof reply, out.Get())) return nullptr;
    out.Reset();
    // Off the answer's path: what the parse left in the heap goes back before the next request.
    malloc_trim(0);
  }
}

}  // namespace
}  // namespace Pelmora::Platform::Desktop::Sandbox

int main(int argc, char** argv) {
  using namespace Pelmora::Platform::Desktop::Sandbox;
  bool testHooks = false;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], kTestHooksArgument) == 0) testHooks = true;
  // Nothing the app held open stays open here.
  close_range(kHelperSocket + 1, ~0U, 0);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kStackBytes);
  pthread_t thread;
  if (pthread_create(&thread, &attributes, Serve, &testHooks) != 0) return 1;
  pthread_join(thread, nullptr);
  // Without the exit handlers: they would run a sanitizer's leak check, which needs calls the
  // lockdown refuses.
  _exit(0);
}
