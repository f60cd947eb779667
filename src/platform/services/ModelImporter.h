#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Result.h"
#include "platform/scene/Component.h"
#include "platform/ui/Widgets.h"

namespace Pelmora::Platform {

class MainThreadQueue;
class Object;

// One imported mesh: positions and triangles, in the model's own units.
struct Mesh {
  std::string name;
  std::vector<Vector3> vertices;
  std::vector<unsigned> indices;
};

class MeshFilter : public Component {
 public:
  PELMORA_CLONEABLE(MeshFilter)
  std::shared_ptr<const Mesh> mesh;
};

// A model ready to be built: its nodes with their meshes, as a flat list of parts.
struct ModelData {
  struct Part {
    std::string name;
    int parent = -1;  // index into parts; -1 for the model's root
    Vector3 position;
    Quaternion rotation;
    Vector3 scale{1, 1, 1};
    std::vector<std::shared_ptr<const Mesh>> meshes;
  };
  std::vector<Part> parts;
};

using ModelResult = Result<ModelData>;

// The host's 3D importer: downloads a model file (obj or fbx) and reads it in the background;
// `done` is called on the main thread.
class ModelImporter {
 public:
  virtual ~ModelImporter() = default;
  virtual void Import(const std::string& url, const std::string& extension, std::function<void(ModelResult)> done) = 0;
};

// The importer's downloader component: given an address, an extension and a target object,
// it downloads the model and builds it under the target by itself.
class ModelDownloader : public Component {
 public:
  PELMORA_CLONEABLE(ModelDownloader)
  std::string url;
  std::string extension;
  Handle<Object> target;
  // Called on the main thread once the import ended, built or failed (see Error()).
  std::function<void()> finished;

  // Starts the download; called once the settings are given.
  void Download();
  bool Finished() const { return finished_; }
  const std::string& Error() const { return error_; }

  void Remap(const RemapTable& table) override { target.Remap(table); }

 private:
  void Build(const ModelData& model);
  bool finished_ = false;
  std::string error_;
};

}  // namespace Pelmora::Platform
