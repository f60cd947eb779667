#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Result.h"
#include "platform/desktop/image/ByteStream.h"
#include "platform/desktop/image/TextureDecoder.h"
#include "platform/services/ModelImporter.h"

namespace Pelmora::Platform::Desktop {

namespace Sandbox {
struct Reply;
enum class RequestKind : std::uint32_t;
}  // namespace Sandbox

// Runs the parsers we did not write (the picture decoders, the model importer) on outside
// bytes in helper processes that can open no file and no socket (seccomp, from the moment they
// are ready), so that a fault in one of them costs a picture or a model and never the app.
// Pictures come back in shared memory that the texture keeps as it is (PixelBuffer); once a
// texture goes, its memory is lent to the helpers again for the next picture (a few slabs are
// kept), as fresh pages for a 24 MP picture cost a third of its decode.
//
// Helpers are started as they are needed, up to `Options::helpers` at once, and kept for the
// next request. A helper that dies or overruns the time limit is ended, and its request fails
// with a text that says so; a helper found dead before a request is replaced. When no helper can
// be started (the program is missing, or the kernel refuses the lockdown), the sandbox says so
// once through `Options::warn` and every later request answers none, for the caller to parse in
// this process. Safe on any thread.
class ParserSandbox {
 public:
  struct Options {
    // The picture decoders' program; the model reader's (kModelHelperName) lies beside it.
    std::filesystem::path helper;
    int helpers = 3;
    // A request that takes longer ends its helper.
    std::chrono::milliseconds timeLimit{60'000};
    // Also answer what only tests ask: crash or hang on a marked input (SandboxWire.h), try to
    // reach outside.
    bool testHooks = false;
    // Told, once, that no helper can start and parsing goes on in this process; called on the
    // thread that found out.
    std::function<void(const std::string&)> warn;
  };

  // The program's name, beside the modules (FindBesideModules). Models are read by a program of
  // their own beside it, so that a helper for pictures does not load the model importer's
  // libraries (6 ms of every start).
  static constexpr const char* kHelperName = "pelmora-parsers";
  static constexpr const char* kModelHelperName = "pelmora-model-reader";

  explicit ParserSandbox(Options options);
  // Ends the helpers: each is told to go (its socket closes), and killed if it does not.
  ~ParserSandbox();
  ParserSandbox(const ParserSandbox&) = delete;
  ParserSandbox& operator=(const ParserSandbox&) = delete;

  // What DecodeTexture, DecodeJpegPreview, JpegPreviewSize and AssimpModelImporter::Read give,
  // from a helper; none when the sandbox cannot start. JpegSize gives 0 x 0 for no preview.
  std::optional<TextureDecodeResult> Texture(std::span<const std::uint8_t> bytes, const TextureDecodeOptions& options);
  // The same of bytes that may lie in a file too, which the helper then maps itself.
  std::optional<TextureDecodeResult> Texture(const PictureBytes& picture, const TextureDecodeOptions& options);
  std::optional<TextureDecodeResult> JpegPreview(std::span<const std::uint8_t> bytes,
                                                 const TextureDecodeOptions& options);
  std::optional<PixelSize> JpegSize(std::span<const std::uint8_t> bytes, const TextureDecodeOptions& options);
  std::optional<ModelResult> Model(std::string_view bytes, const std::string& extension);
  // DecodeJpegStream's texture, decoded in a helper as the bytes arrive (`capacity` the most
  // there will be): they are written into memory it reads as they come.
  std::optional<TextureDecodeResult> TextureStream(ByteSource& bytes, std::size_t capacity,
                                                   const TextureDecodeOptions& options);

  // Ends every helper at once, busy or not, and reaps it, for a process that ends now: what they
  // still parse nobody will see. The sandbox answers nothing after.
  void EndNow();

  // Starts the first helper now, without waiting for it, so that it is ready by the first
  // picture (a helper takes a few milliseconds to load its libraries and lock itself down).
  void Prestart();

  // For tests (Options::testHooks): the helper's pid for each helper that exists now.
  std::vector<int> HelperPids();
  // Has the helper try to reach outside: open the file at `path`, make an internet and a local
  // socket, and stat the file; the errno of each attempt, 0 for one that succeeded.
  Result<std::vector<int>> TestTryEscape(const std::string& path);
  // Has the helper answer a picture larger than the memory it hands over.
  std::optional<TextureDecodeResult> TestShortPixels();

  // The sandbox the decoders and the importer use, process-wide; none (the start value) parses
  // in this process. Install(nullptr) is the reset.
  static void Install(std::shared_ptr<ParserSandbox> sandbox);
  static std::shared_ptr<ParserSandbox> Installed();

 private:
  struct Helper;
  struct Answer;
  struct Slab;
  class SlabPool;

  // A stream's input: where its bytes come from, and the most there will be.
  struct Streamed {
    ByteSource& bytes;
    std::size_t capacity;
  };
  std::optional<Result<Answer>> Run(Sandbox::RequestKind kind, const PictureBytes& input,
                                    const TextureDecodeOptions& options, const std::string& extension = {},
                                    const Slab* slab = nullptr, const Streamed* stream = nullptr);
  std::optional<TextureDecodeResult> Picture(Sandbox::RequestKind kind, const PictureBytes& bytes,
                                             const TextureDecodeOptions& options, const Streamed* stream = nullptr);
  // Takes the helper's answer into `answer`, first answering its asks for more of `stream` (none:
  // it may not ask); the error says why it broke off, its helper ended.
  Result<void> Feed(Helper& helper, const Streamed* stream, int file, Answer& answer);
  // The program of the picture decoders, or of the model reader.
  std::string Program(bool models) const;
  Result<std::unique_ptr<Helper>> Spawn(bool models);
  Result<void> AwaitReady(Helper& helper);
  std::unique_ptr<Helper> Acquire(std::string& whyNot, bool models);
  void Return(std::unique_ptr<Helper> helper);
  void Discard(std::unique_ptr<Helper> helper);
  void CannotStart(const std::string& why);
  // From now on every request answers none; true the first time.
  bool GiveUp();

  Options options_;
  // Shared with the textures that hold a slab, which may outlive the sandbox.
  std::shared_ptr<SlabPool> slabs_;
  std::mutex mutex_;
  std::condition_variable returned_;
  std::vector<std::unique_ptr<Helper>> idle_;
  std::vector<int> pids_;
  int helpers_ = 0;
  bool cannotStart_ = false;
};

}  // namespace Pelmora::Platform::Desktop
