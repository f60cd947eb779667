/*
 * Hands out, through one C entry point, a constant table whose factory makes the Assimp importer.
 */
#include "platform/desktop/assimp/AssimpModule.h"

#include "platform/desktop/assimp/AssimpModelImporter.h"

namespace Pelmora::Platform::Desktop {
namespace {

// `version` keeps its default, kVersion, which LoadModuleTable checks.
const AssimpModule kModule{
    .importer = [](MainThreadQueue& queue, std::shared_ptr<HttpClient> http) -> std::shared_ptr<ModelImporter> {
      return std::make_shared<AssimpModelImporter>(queue, std::move(http));
    },
};

}  // namespace
}  // namespace Pelmora::Platform::Desktop

// C linkage keeps the name unmangled, as LoadModule's dlsym lookup needs.
extern "C" const void* pelmora_assimp_module() { return &Pelmora::Platform::Desktop::kModule; }
