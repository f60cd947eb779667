/*
 * Runs a model import for a component and turns the flat part list into child objects under the
 * target. Download gives the importer a callback that records the outcome, builds on success and
 * then calls finished, which is also called when there is no importer.
 */
#include "platform/services/ModelImporter.h"

#include "platform/core/Log.h"
#include "platform/scene/Engine.h"

namespace Pelmora::Platform {

void ModelDownloader::Download() {
  if (!HasEngine() || !GetEngine().GetServices().models) {
    error_ = "No 3D model importer available.";
    Log::Error(error_);
    finished_ = true;
    if (auto call = std::move(finished)) call();
    return;
  }
  Handle<ModelDownloader> self(this);
  GetEngine().GetServices().models->Import(url, extension, [self](ModelResult result) {
    if (!self) return;  // the downloader went away with its scene
    self->finished_ = true;
    if (!result) {
      self->error_ = std::move(result).error();
      Log::Error("Could not import 3D model: " + self->error_);
    } else {
      self->Build(*result);
    }
    // Moved out first: the call may destroy this downloader with its object.
    if (auto finished = std::move(self->finished)) finished();
  });
}

void ModelDownloader::Build(const ModelData& model) {
  Object* root = target.get();
  // A target that went away meanwhile is no error: nothing is built, and finished is still called.
  if (!root) return;
  std::vector<Object*> built;
  for (const auto& part : model.parts) {
    // Only a part already built can be a parent, so parents must come before their children. With
    // two parts built, index 1 is used, while -1 or 2 attaches to the root.
    Object* parent = part.parent >= 0 && part.parent < static_cast<int>(built.size()) ? built[part.parent] : root;
    Object& node = parent->AddChild(part.name.empty() ? "Node" : part.name);
    node.localPosition = part.position;
    node.localRotation = part.rotation;
    node.localScale = part.scale;
    for (const auto& mesh : part.meshes) {
      // A lone mesh sits on the node itself; with two or more, each gets a child object of its
      // own.
      Object& holder = part.meshes.size() == 1 ? node : node.AddChild(mesh->name.empty() ? "Mesh" : mesh->name);
      holder.AddComponent<MeshFilter>().mesh = mesh;
      holder.AddComponent<MeshRenderer>();
    }
    built.push_back(&node);
  }
}

}  // namespace Pelmora::Platform
