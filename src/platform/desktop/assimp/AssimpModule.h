#pragma once

#include <cstdint>
#include <memory>

#include "platform/services/ModelImporter.h"

namespace Pelmora::Platform {
class HttpClient;
class MainThreadQueue;
}  // namespace Pelmora::Platform

namespace Pelmora::Platform::Desktop {

// What the module pelmora_assimp.so offers (see Modules.h).
struct AssimpModule {
  static constexpr std::uint32_t kVersion = 1;
  std::uint32_t version = kVersion;
  // An AssimpModelImporter.
  std::shared_ptr<ModelImporter> (*importer)(MainThreadQueue& queue, std::shared_ptr<HttpClient> http);
};

}  // namespace Pelmora::Platform::Desktop

extern "C" const void* pelmora_assimp_module();
