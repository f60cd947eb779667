// A downloaded picture is outside input: a broken or hostile file gives an error text, and a
// picture that decodes keeps within the limits it was decoded under.
#include <cstdint>
#include <span>

#include "FuzzCheck.h"
#include "platform/desktop/image/TextureDecoder.h"

using namespace Pelmora::Platform;
using namespace Pelmora::Platform::Desktop;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Small limits keep each run quick; they are what is checked, not the defaults.
  TextureDecodeOptions options;
  options.maxSide = 64;
  options.maxSourcePixels = 1u << 20;
  const TextureDecodeResult result = DecodeTexture({data, size}, options);
  if (!result) {
    FUZZ_CHECK(!result.error().empty());
    return 0;
  }
  const Texture& texture = **result;
  FUZZ_CHECK(texture.width > 0 && texture.height > 0);
  FUZZ_CHECK(texture.width <= options.maxSide && texture.height <= options.maxSide);
  FUZZ_CHECK(texture.rgba.size() == static_cast<std::size_t>(texture.width) * texture.height * 4);
  return 0;
}
