// The parser helper: reads the pictures and models the app hands it, one request at a time,
// locked down (Lockdown.h) from before the first. Started by ParserSandbox, its socket at
// kHelperSocket; it ends when that socket closes. Built twice: the picture decoders, and with
// PELMORA_READS_MODELS the model reader, so that the first does not load the importer.
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifdef PELMORA_READS_MODELS
#include "platform/desktop/assimp/AssimpModelImporter.h"
#endif
#include "platform/desktop/image/DecodeSteps.h"
#include "platform/desktop/image/JpegStreamDecoder.h"
#include "platform/desktop/image/TextureDecoder.h"
#include "platform/desktop/sandbox/ModelWire.h"
#include "platform/desktop/sandbox/SandboxWire.h"
#include "platform/desktop/sandbox/helper/Lockdown.h"
#include "platform/desktop/sandbox/helper/PagePreparer.h"

namespace Pelmora::Platform::Desktop::Sandbox {
namespace {

// Assimp recurses per level of a model's records; the importer's worker in the app has 32 MiB.
constexpr std::size_t kStackBytes = 64u << 20;

// The slabs the app lent, mapped once each: mapping a slab's pages costs as much as making them.
class SlabCache {
 public:
  static constexpr std::size_t kKept = 3;

  struct Slab {
    std::uint64_t id;
    std::uint8_t* data;
    std::size_t capacity;
  };

  ~SlabCache() {
    for (const Slab& slab : slabs_) munmap(slab.data, slab.capacity);
  }

  // The slab of the request, mapped now when it is new; none when there is none or it cannot be.
  std::optional<Slab> Get(const Request& request, Fd fd) {
    if (request.slabId == 0) return std::nullopt;
    auto it = std::find_if(slabs_.begin(), slabs_.end(), [&](const Slab& s) { return s.id == request.slabId; });
    if (it == slabs_.end()) {
      if (!fd || request.slabCapacity == 0) return std::nullopt;
      const std::size_t capacity = request.slabCapacity;
      void* data = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd.Get(), 0);
      if (data == MAP_FAILED) return std::nullopt;
      slabs_.insert(slabs_.begin(), Slab{request.slabId, static_cast<std::uint8_t*>(data), capacity});
      if (slabs_.size() > kKept) {
        munmap(slabs_.back().data, slabs_.back().capacity);
        slabs_.pop_back();
      }
      return slabs_.front();
    }
    std::rotate(slabs_.begin(), it, it + 1);
    return slabs_.front();
  }

 private:
  std::vector<Slab> slabs_;  // the latest used first
};

// The memory file the app writes this helper's inputs into, mapped once; or an input's own.
class Inputs {
 public:
  ~Inputs() { Unmap(kept_); }

  // The request's input, or none when it cannot be mapped.
  std::optional<std::span<const std::uint8_t>> Get(const Request& request, Fd file) {
    Unmap(once_);
    const std::size_t size = request.inputSize;
    if (size == 0) return std::span<const std::uint8_t>();
    if (request.inputId != 0 && request.inputId == keptId_ && size <= kept_.size) return kept_.Bytes(size);
    if (!file) return std::nullopt;
    if (request.inputId != 0 && size <= request.inputCapacity) {
      Unmap(kept_);
      keptId_ = 0;
      kept_ = Map(file.Get(), request.inputCapacity, MAP_SHARED | MAP_POPULATE);
      if (!kept_.data) return std::nullopt;
      keptId_ = request.inputId;
      return kept_.Bytes(size);
    }
    const std::uint64_t offset = request.inputOffset;
    if (offset > SIZE_MAX - size) return std::nullopt;
    once_ = Map(file.Get(), offset + size, MAP_PRIVATE);
    if (!once_.data) return std::nullopt;
    return std::span<const std::uint8_t>(once_.data + offset, size);
  }

 private:
  struct Mapped {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::span<const std::uint8_t> Bytes(std::size_t n) const { return {data, n}; }
  };
  static Mapped Map(int fd, std::size_t size, int flags) {
    void* data = mmap(nullptr, size, PROT_READ, flags, fd, 0);
    return data == MAP_FAILED ? Mapped{} : Mapped{static_cast<const std::uint8_t*>(data), size};
  }
  static void Unmap(Mapped& mapped) {
    if (mapped.data) munmap(const_cast<std::uint8_t*>(mapped.data), mapped.size);
    mapped = {};
  }

  Mapped kept_, once_;
  std::uint64_t keptId_ = 0;
};

// Pixels in memory files, so that the finished texture can be handed over as it lies: in the
// slab the app lent when the picture fills at least half of it, else in a new memory file whose
// pages `pages` makes while the decoder writes.
class SharedPixels {
 public:
  SharedPixels(std::optional<SlabCache::Slab> slab, PagePreparer& pages) : slab_(slab), pages_(pages) {}

  PixelBuffer Allocate(std::size_t size, bool cleared) {
    if (slab_ && !slabTaken_ && size <= slab_->capacity && size * 2 >= slab_->capacity) {
      slabTaken_ = true;
      if (cleared) std::memset(slab_->data, 0, size);  // a fresh memory file's pages are zero already
      return PixelBuffer::Lent(slab_->data, size, nullptr, true);
    }
    Fd fd = NewMemoryFile("pelmora-pixels", size);
    if (fd && !Seal(fd.Get(), false)) fd.Reset();
    void* address = fd ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.Get(), 0) : MAP_FAILED;
    if (address == MAP_FAILED) return std::vector<std::uint8_t>(size);  // handed over as a copy
    auto block = std::make_shared<Block>(std::move(fd), static_cast<std::uint8_t*>(address), size, pages_);
    // A 24 MP picture's pages take about 25 ms to allocate and map, a fault apiece or all at once:
    // they are made beside its decode, ahead of its rows, rather than before it.
    pages_.Start(block->fd.Get(), block->data, size);
    blocks_.push_back(block);
    std::erase_if(blocks_, [](const std::weak_ptr<Block>& b) { return b.expired(); });
    return PixelBuffer::Lent(block->data, size, block, true);
  }

  bool InSlab(const PixelBuffer& pixels) const { return slab_ && slabTaken_ && pixels.data() == slab_->data; }

  // The memory file behind `pixels`, when they are in one of this store's; it is unmapped here
  // once the last buffer that lends it goes.
  Fd Take(const PixelBuffer& pixels) {
    for (auto& weak : blocks_)
      if (auto block = weak.lock(); block && block->data == pixels.data()) return std::move(block->fd);
    return Fd();
  }

 private:
  struct Block {
    Block(Fd fd, std::uint8_t* data, std::size_t size, PagePreparer& pages)
        : fd(std::move(fd)), data(data), size(size), pages(pages) {}
    ~Block() {
      pages.Stop(data);
      munmap(data, size);
    }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    Fd fd;
    std::uint8_t* data;
    std::size_t size;
    PagePreparer& pages;
  };
  std::optional<SlabCache::Slab> slab_;
  PagePreparer& pages_;
  bool slabTaken_ = false;
  std::vector<std::weak_ptr<Block>> blocks_;
};

// `bytes` in a new memory file, sealed whole.
Fd SealedCopy(std::span<const std::uint8_t> bytes) {
  Fd fd = NewMemoryFile("pelmora-answer", bytes.size());
  if (!fd) return fd;
  if (!bytes.empty()) {
    void* address = mmap(nullptr, bytes.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd.Get(), 0);
    if (address == MAP_FAILED) return Fd();
    std::memcpy(address, bytes.data(), bytes.size());
    munmap(address, bytes.size());
  }
  return Seal(fd.Get(), true) ? std::move(fd) : Fd();
}

Reply Failed(std::string_view why) {
  Reply reply;
  reply.SetError(why);
  return reply;
}

// The bytes of a TextureStream request as the app writes them into `file`: each time the decoder
// has read all it was told of, the app is asked for more (Progress).
class StreamedInput final : public ByteSource {
 public:
  StreamedInput(int socket, const Fd& file, std::size_t capacity) : socket_(socket), capacity_(capacity) {
    void* data = capacity ? mmap(nullptr, capacity, PROT_READ, MAP_SHARED, file.Get(), 0) : MAP_FAILED;
    if (data != MAP_FAILED) data_ = static_cast<const std::uint8_t*>(data);
  }
  ~StreamedInput() override {
    if (data_) munmap(const_cast<std::uint8_t*>(data_), capacity_);
  }
  StreamedInput(const StreamedInput&) = delete;
  StreamedInput& operator=(const StreamedInput&) = delete;

  bool Mapped() const { return data_ != nullptr; }

  View WaitBeyond(std::size_t have) override {
    if (ended_ || broken_) return {data_, available_, ended_, broken_};
    Reply more;
    more.magic = kMoreMagic;
    more.dataSize = have;
    Progress progress;
    Fd stray;
    if (!Send(socket_, &more, sizeof more) ||
        Receive(socket_, &progress, sizeof progress, stray) != static_cast<long>(sizeof progress) ||
        progress.magic != kProgressMagic || progress.available > capacity_ || progress.available < available_) {
      broken_ = true;
      return {data_, available_, false, true};
    }
    available_ = progress.available;
    ended_ = progress.state == Progress::Ended;
    if (progress.state == Progress::Aborted) broken_ = true;
    return {data_, available_, ended_, broken_};
  }

 private:
  int socket_;
  std::size_t capacity_;
  const std::uint8_t* data_ = nullptr;
  std::size_t available_ = 0;
  bool ended_ = false;
  bool broken_ = false;
};

// What a request made that goes only once its answer is sent: unmapping a picture's pages costs
// a few milliseconds that the app need not wait for.
struct Made {
  PagePreparer& pages;
  std::shared_ptr<const Texture> picture;
};

template <class Decode>
Reply Picture(Decode decode, std::optional<SlabCache::Slab> slab, Fd& out, Made& made) {
  SharedPixels store(slab, made.pages);
  TextureDecodeResult decoded = [&] {
    ScopedPixelAllocator scope([&](std::size_t size, bool cleared) { return store.Allocate(size, cleared); });
    return decode();
  }();
  if (!decoded) return Failed(decoded.error());
  made.picture = *decoded;
  Reply reply;
  reply.ok = 1;
  reply.width = (*decoded)->width;
  reply.height = (*decoded)->height;
  reply.dataSize = (*decoded)->rgba.size();
  if (store.InSlab((*decoded)->rgba)) {
    reply.inSlab = 1;
    return reply;
  }
  out = store.Take((*decoded)->rgba);
  if (!out) out = SealedCopy((*decoded)->rgba);
  if (!out) return Failed("The picture decoder could not hand the picture over: " + std::string(std::strerror(errno)));
  return reply;
}

#ifdef PELMORA_READS_MODELS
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
#endif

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

Reply Handle(const Request& request, std::span<const std::uint8_t> input, std::optional<SlabCache::Slab> slab,
             bool testHooks, Fd& out, StreamedInput* stream, Made& made) {
  const TextureDecodeOptions options{request.maxSide, request.maxSourcePixels};
  if (testHooks && StartsWith(input, kTestCrashInput)) std::abort();
  if (testHooks && StartsWith(input, kTestHangInput))
    for (;;) {
      const timespec second{1, 0};
      nanosleep(&second, nullptr);
    }
  switch (request.kind) {
    case RequestKind::Texture:
      return Picture([&] { return DecodeTextureInProcess(input, options); }, slab, out, made);
    case RequestKind::JpegPreview:
      return Picture([&] { return DecodeJpegPreviewInProcess(input, options); }, slab, out, made);
    case RequestKind::TextureStream:
      if (!stream || !stream->Mapped())
        return Failed("The parser helper could not read its input: " + std::string(std::strerror(errno)));
      return Picture([&] { return DecodeJpegStreamInProcess(*stream, options); }, slab, out, made);
    case RequestKind::JpegSize: {
      Reply reply;
      reply.ok = 1;
      if (const auto size = JpegPreviewSizeInProcess(input, options)) {
        reply.width = size->width;
        reply.height = size->height;
      }
      return reply;
    }
#ifdef PELMORA_READS_MODELS
    case RequestKind::Model:
      return Model(input, request, out);
#endif
    default:
      break;
  }
  if (!testHooks) return Failed("The parser helper was asked for something it does not do.");
  switch (request.kind) {
    case RequestKind::TestTryEscape:
      return TryEscape(input);
    case RequestKind::TestShortPixels: {
      out = NewMemoryFile("pelmora-pixels", 4096);
      if (out) Seal(out.Get(), false);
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

struct ServeArguments {
  bool testHooks = false;
  PagePreparer* pages = nullptr;
};

void* Serve(void* arguments) {
  const bool testHooks = static_cast<ServeArguments*>(arguments)->testHooks;
  PagePreparer& pages = *static_cast<ServeArguments*>(arguments)->pages;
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
  SlabCache slabs;
  Inputs inputs;
  for (;;) {
    Request request;
    Fd file, slabFile;
    if (Receive(socket, &request, sizeof request, file, &slabFile) <= 0 || request.magic != kRequestMagic)
      return nullptr;
    const bool streamed = request.kind == RequestKind::TextureStream;
    // Without input, the one descriptor is the slab.
    if (request.inputSize == 0 && !streamed && !slabFile) slabFile = std::move(file);
    const auto slab = slabs.Get(request, std::move(slabFile));
    std::optional<StreamedInput> stream;
    if (streamed) stream.emplace(socket, file, request.inputCapacity);
    const auto input = streamed ? std::optional<std::span<const std::uint8_t>>(std::span<const std::uint8_t>())
                                : inputs.Get(request, std::move(file));
    Fd out;
    Made made{pages, nullptr};
    const Reply reply =
        input ? Handle(request, *input, slab, testHooks, out, stream ? &*stream : nullptr, made)
              : Failed("The parser helper could not read its input: " + std::string(std::strerror(errno)));
    if (!Send(socket, &reply, sizeof reply, out.Get())) return nullptr;
    out.Reset();
    made.picture.reset();
    // Off the answer's path: what the parse left in the heap goes back before the next request.
    malloc_trim(0);
  }
}

}  // namespace
}  // namespace Pelmora::Platform::Desktop::Sandbox

int main(int argc, char** argv) {
  using namespace Pelmora::Platform::Desktop::Sandbox;
  ServeArguments arguments;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], kTestHooksArgument) == 0) arguments.testHooks = true;
  // Nothing the app held open stays open here.
  close_range(kHelperSocket + 1, ~0U, 0);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kStackBytes);
  pthread_t thread;
  // Its thread starts before the lockdown, which Serve sets up.
  PagePreparer pages;
  arguments.pages = &pages;
  if (pthread_create(&thread, &attributes, Serve, &arguments) != 0) return 1;
  pthread_join(thread, nullptr);
  // Without the exit handlers: they would run a sanitizer's leak check, which needs calls the
  // lockdown refuses.
  _exit(0);
}
