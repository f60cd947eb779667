// A model file is outside input (the shop names it, any server sends it): whatever its bytes,
// reading it must end in a model or an error, and a model must hold together: every part's
// parent comes before it, every triangle names vertices of its own mesh.
//
// The first byte picks the format (even: obj, odd: fbx); the rest is the file.
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "platform/desktop/assimp/AssimpModelImporter.h"

using Pelmora::Platform::Desktop::AssimpModelImporter;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string extension = data[0] % 2 == 0 ? "obj" : "fbx";
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  const auto result = AssimpModelImporter::Read(bytes, extension);
  if (!result) {
    FUZZ_CHECK(!result.error().empty());
    return 0;
  }
  const auto& parts = result->parts;
  FUZZ_CHECK(!parts.empty() && parts[0].parent == -1);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) FUZZ_CHECK(parts[i].parent >= 0 && static_cast<std::size_t>(parts[i].parent) < i);
    for (const auto& mesh : parts[i].meshes) {
      FUZZ_CHECK(mesh && mesh->indices.size() % 3 == 0);
      for (const unsigned index : mesh->indices) FUZZ_CHECK(index < mesh->vertices.size());
    }
  }
  return 0;
}
