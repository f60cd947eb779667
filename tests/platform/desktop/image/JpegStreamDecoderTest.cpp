/*
 * Checks that a JPEG decoded while its bytes arrive gives the same texture, or the same error, as
 * one decoded from memory. DecodeAsItArrives feeds a ByteStream from a second thread while the
 * calling thread decodes from it. The first test compares the result with DecodeTextureInProcess;
 * the second checks the exact error text.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/desktop/image/JpegStreamDecoder.h"
#include "support/PictureFiles.h"

namespace Pelmora::Platform::Desktop {
namespace {

using namespace Pelmora::Testing;
using Bytes = std::vector<std::uint8_t>;

// How the bytes come: all of them, or the first `keep` of them and then the end (a body cut
// short) or the transfer given up on.
enum class Ending { Whole, EndsEarly, Aborted };

// `bytes` fed to a stream from another thread in small pieces with pauses, as a line brings them,
// while the decoder reads.
TextureDecodeResult DecodeAsItArrives(const Bytes& bytes, Ending ending, std::size_t keep,
                                      const TextureDecodeOptions& options) {
  // The stream is given the full size even when fewer bytes will follow, as with a body cut short.
  ByteStream stream(bytes.size());
  std::thread line([&] {
    const std::size_t sent = ending == Ending::Whole ? bytes.size() : keep;
    for (std::size_t at = 0; at < sent; at += 7000) {
      stream.Append(reinterpret_cast<const char*>(bytes.data()) + at, std::min<std::size_t>(7000, sent - at));
      // A pause at the first piece and then after every tenth, so the decoder catches up with the
      // line and has to wait.
      if (at % 70000 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One of the two must be called in every run, because the decoder may be waiting for more
    // bytes.
    if (ending == Ending::Aborted)
      stream.Abort();
    else
      stream.End();
  });
  TextureDecodeResult decoded = DecodeJpegStreamInProcess(stream, options);
  // The thread works on the stream and the arguments by reference, so it has to finish before they
  // go out of scope.
  line.join();
  return decoded;
}

TEST(JpegStreamDecoder, MakesTheTextureTheWholeFileMakes) {
  struct Case {
    const char* name;
    Bytes bytes;
    Ending ending;
    TextureDecodeOptions options;
  } cases[] = {
      {"a large picture", EncodeJpeg(Quadrants(3001, 2001)), Ending::Whole, {}},
      {"one reduced to the longest side", EncodeJpeg(Quadrants(6000, 4000), 80), Ending::Whole, {}},
      {"one reduced past the scales", EncodeJpeg(Quadrants(1000, 600)), Ending::Whole, {100, 100'000'000}},
      {"one cut short: damaged, decoded as far as it goes", EncodeJpeg(Quadrants(3001, 2001)), Ending::EndsEarly, {}},
      {"one over the pixel limit", EncodeJpeg(Quadrants(3001, 2001)), Ending::Whole, {4096, 1'000'000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t keep = c.bytes.size() / 2;
    // The reference decoder gets exactly the bytes that will have arrived, so a damaged picture is
    // compared with the same damage.
    const Bytes came(c.bytes.begin(), c.bytes.begin() + (c.ending == Ending::Whole ? c.bytes.size() : keep));
    const TextureDecodeResult whole = DecodeTextureInProcess(came, c.options);
    const TextureDecodeResult streamed = DecodeAsItArrives(c.bytes, c.ending, keep, c.options);
    ASSERT_EQ(bool(streamed), bool(whole));
    if (!whole) {
      EXPECT_EQ(streamed.error(), whole.error());
      continue;
    }
    EXPECT_EQ((*streamed)->width, (*whole)->width);
    EXPECT_EQ((*streamed)->height, (*whole)->height);
    // Compared as a plain truth, since a mismatch would otherwise print vectors of up to 24
    // million bytes.
    EXPECT_TRUE((*streamed)->rgba == (*whole)->rgba);
  }
}

TEST(JpegStreamDecoder, ATransferGivenUpOnOrABodyThatIsNoJpegGivesNoTexture) {
  const Bytes jpeg = EncodeJpeg(Quadrants(3001, 2001));
  struct Case {
    const char* name;
    Bytes bytes;
    Ending ending;
    std::string error;
  } cases[] = {
      {"given up on", jpeg, Ending::Aborted, "The picture's transfer ended before it was whole."},
      {"a PNG", EncodePng(Quadrants(300, 200)), Ending::Whole,
       "Could not decode JPEG picture: Not a JPEG file: starts with 0x89 0x50"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The third to keep matters only for the aborted case; a whole transfer sends everything.
    const TextureDecodeResult decoded = DecodeAsItArrives(c.bytes, c.ending, c.bytes.size() / 3, {});
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), c.error);
  }
}

}  // namespace
}  // namespace Pelmora::Platform::Desktop
