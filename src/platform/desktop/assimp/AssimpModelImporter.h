#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/services/ModelImporter.h"

namespace Pelmora::Platform {
class HttpClient;
class MainThreadQueue;
}  // namespace Pelmora::Platform

namespace Pelmora::Platform::Desktop {

// The host's 3D importer on Assimp. Import downloads the model file through `http` (as raw
// bytes), reads it on a worker thread of its own and posts `done` to `queue` (the engine's,
// which must outlive the importer). A failed download, or a file that is no readable model,
// comes back as an error result. Destroying the importer drops what is in
// flight: no `done` is called after that.
class AssimpModelImporter final : public ModelImporter {
 public:
  AssimpModelImporter(MainThreadQueue& queue, std::shared_ptr<HttpClient> http);
  ~AssimpModelImporter() override;
  AssimpModelImporter(const AssimpModelImporter&) = delete;
  AssimpModelImporter& operator=(const AssimpModelImporter&) = delete;

  void Import(const std::string& url, const std::string& extension, std::function<void(ModelResult)> done) override;

  // Reads a model file held in memory: triangulated meshes, and the node tree as parts in
  // depth-first order (a parent before its children), converted to the host's left-handed,
  // y-up space. `extension` ("obj", "fbx") tells Assimp the format. Blocking. In the parser
  // sandbox's helper when one is installed (ParserSandbox).
  static ModelResult Read(std::string_view bytes, const std::string& extension);
  // The same, always in this process: what the helper runs.
  static ModelResult ReadInProcess(std::string_view bytes, const std::string& extension);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace Pelmora::Platform::Desktop
