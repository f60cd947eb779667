#include "platform/desktop/assimp/AssimpModelImporter.h"

#include <assimp/MemoryIOWrapper.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <cstdint>
#include <unordered_map>

#include "platform/core/MainThreadQueue.h"
#include "platform/desktop/JobThread.h"
#include "platform/desktop/assimp/FbxStructure.h"
#include "platform/desktop/sandbox/ParserSandbox.h"
#include "platform/services/Http.h"
#include "platform/text/TextFormat.h"

namespace Pelmora::Platform::Desktop {
namespace {

std::string NodeName(const aiString& name) {
  // A file read from memory names its root after Assimp's stand-in file name; that is no name.
  std::string_view text(name.C_Str(), name.length);
  return text.starts_with(AI_MEMORYIO_MAGIC_FILENAME) ? std::string() : std::string(text);
}

std::shared_ptr<const Mesh> ConvertMesh(const aiMesh& source) {
  auto mesh = std::make_shared<Mesh>();
  mesh->name = source.mName.C_Str();
  mesh->vertices.reserve(source.mNumVertices);
  for (unsigned i = 0; i < source.mNumVertices; ++i)
    mesh->vertices.push_back({source.mVertices[i].x, source.mVertices[i].y, source.mVertices[i].z});
  mesh->indices.reserve(std::size_t(source.mNumFaces) * 3);
  for (unsigned f = 0; f < source.mNumFaces; ++f) {
    const aiFace& face = source.mFaces[f];
    if (face.mNumIndices != 3) continue;  // points and lines left over after triangulation
    mesh->indices.insert(mesh->indices.end(), face.mIndices, face.mIndices + 3);
  }
  return mesh;
}

ModelData::Part ConvertPart(const aiNode& node, int parent, const std::vector<std::shared_ptr<const Mesh>>& meshes) {
  ModelData::Part part;
  part.name = NodeName(node.mName);
  part.parent = parent;
  aiVector3D scale, position;
  aiQuaternion rotation;
  node.mTransformation.Decompose(scale, rotation, position);
  part.position = {position.x, position.y, position.z};
  part.rotation = {rotation.x, rotation.y, rotation.z, rotation.w};
  part.scale = {scale.x, scale.y, scale.z};
  for (unsigned i = 0; i < node.mNumMeshes; ++i)
    if (node.mMeshes[i] < meshes.size()) part.meshes.push_back(meshes[node.mMeshes[i]]);
  return part;
}

// The node tree as parts in depth-first order, a parent before its children, with a stack of
// its own: a file decides how deep the tree goes.
void ConvertNodes(const aiNode& root, const std::vector<std::shared_ptr<const Mesh>>& meshes, ModelData& model) {
  struct Pending {
    const aiNode* node;
    int parent;
  };
  std::vector<Pending> pending{{&root, -1}};
  while (!pending.empty()) {
    const Pending next = pending.back();
    pending.pop_back();
    model.parts.push_back(ConvertPart(*next.node, next.parent, meshes));
    const int self = static_cast<int>(model.parts.size()) - 1;
    // Last child first, so that the first comes off the stack first.
    for (unsigned i = next.node->mNumChildren; i-- > 0;) pending.push_back({next.node->mChildren[i], self});
  }
}

// The downloaded bytes as the one file there is. A model names side files (an OBJ's `mtllib`, an
// FBX's textures) by any path it likes; none of them is opened, so a shop's file cannot make
// the app read what lies on this machine. The model imports without them.
class OwnBytesOnly final : public Assimp::IOSystem {
 public:
  OwnBytesOnly(std::string_view bytes, std::string name) : bytes_(bytes), name_(std::move(name)) {}

  bool Exists(const char* file) const override { return file && name_ == file; }
  char getOsSeparator() const override { return '/'; }
  Assimp::IOStream* Open(const char* file, const char* mode) override {
    if (!Exists(file) || !mode || mode[0] != 'r') return nullptr;
    return new Assimp::MemoryIOStream(reinterpret_cast<const std::uint8_t*>(bytes_.data()), bytes_.size());
  }
  void Close(Assimp::IOStream* stream) override { delete stream; }

 private:
  std::string_view bytes_;
  std::string name_;
};

ModelResult Failure(std::string error) { return Unexpected(std::move(error)); }

constexpr std::size_t kImportStackBytes = 32u << 20;

}  // namespace

ModelResult AssimpModelImporter::Read(std::string_view bytes, const std::string& extension) {
  if (auto sandbox = ParserSandbox::Installed())
    if (auto model = sandbox->Model(bytes, extension)) return std::move(*model);
  return ReadInProcess(bytes, extension);
}

ModelResult AssimpModelImporter::ReadInProcess(std::string_view bytes, const std::string& extension) {
  if (bytes.empty()) return Failure("The " + extension + " model file is empty.");
  // Assimp may take any file but an OBJ one for FBX (by its name or its first bytes).
  if (!EqualsIgnoreCase(extension, "obj"))
    if (const auto problem = FbxStructureProblem(bytes))
      return Failure("Could not read the " + extension + " model: " + *problem + ".");
  // The stand-in name Assimp gives a file read from memory, so the root keeps no name.
  const std::string name = std::string(AI_MEMORYIO_MAGIC_FILENAME) + "." + extension;
  Assimp::Importer importer;
  importer.SetIOHandler(new OwnBytesOnly(bytes, name));  // the importer owns it
  // OBJ and FBX are right-handed; the host's scene is left-handed with y up and z forward.
  const unsigned flags = aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_SortByPType |
                         aiProcess_ValidateDataStructure | aiProcess_MakeLeftHanded | aiProcess_FlipWindingOrder;
  const aiScene* scene = importer.ReadFile(name, flags);
  if (!scene) return Failure("Could not read the " + extension + " model: " + importer.GetErrorString());
  if (!scene->mRootNode || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) || scene->mNumMeshes == 0)
    return Failure("The " + extension + " model holds no meshes.");

  std::vector<std::shared_ptr<const Mesh>> meshes;
  meshes.reserve(scene->mNumMeshes);
  for (unsigned i = 0; i < scene->mNumMeshes; ++i) meshes.push_back(ConvertMesh(*scene->mMeshes[i]));
  ModelData model;
  ConvertNodes(*scene->mRootNode, meshes, model);
  return model;
}

// Main-thread parts (downloads, pending callbacks) and the import thread. The thread holds
// no reference to it, so it is always destroyed on the main thread, which joins the worker.
struct AssimpModelImporter::State {
  State(MainThreadQueue& queue, std::shared_ptr<HttpClient> http) : queue(queue), http(std::move(http)) {}

  // Main thread only: hands the result to the caller whose import `id` was.
  void Deliver(std::uint64_t id, ModelResult result) {
    auto it = pending.find(id);
    if (it == pending.end()) return;
    auto done = std::move(it->second);
    pending.erase(it);
    done(std::move(result));
  }

  MainThreadQueue& queue;
  std::shared_ptr<HttpClient> http;

  // Main thread only.
  std::uint64_t lastId = 0;
  std::unordered_map<std::uint64_t, std::function<void(ModelResult)>> pending;
  std::unordered_map<std::uint64_t, std::unique_ptr<HttpTransfer>> downloads;

  // Assimp recurses per level of a file's records and parts; FbxStructureProblem bounds those
  // levels, and this stack holds the deepest tree it lets through with room to spare.
  JobThread worker{kImportStackBytes};  // last: joined before anything above goes
};

AssimpModelImporter::AssimpModelImporter(MainThreadQueue& queue, std::shared_ptr<HttpClient> http)
    : state_(std::make_shared<State>(queue, std::move(http))) {}

AssimpModelImporter::~AssimpModelImporter() = default;

void AssimpModelImporter::Import(const std::string& url, const std::string& extension,
                                 std::function<void(ModelResult)> done) {
  State& state = *state_;
  const std::uint64_t id = ++state.lastId;
  state.pending.emplace(id, std::move(done));
  if (!state.http) {
    state.Deliver(id, Failure("No HTTP client available for the model download."));
    return;
  }
  std::weak_ptr<State> weak = state_;
  state.downloads[id] =
      state.http->Start({url, {}, HttpRequestKind::Bytes}, [weak, id, extension](HttpResponse response) {
        auto state = weak.lock();
        if (!state) return;
        // Not destroyed here, inside its own callback: released on the next drain.
        state->queue.Post([weak, id] {
          if (auto alive = weak.lock()) alive->downloads.erase(id);
        });
        if (response.Failed()) {
          state->Deliver(id, Failure(response.error));
          return;
        }
        state->worker.Post([weak, id, extension, bytes = std::move(response.text), &queue = state->queue] {
          ModelResult result = Read(bytes, extension);
          queue.Post([weak, id, result = std::move(result)]() mutable {
            if (auto alive = weak.lock()) alive->Deliver(id, std::move(result));
          });
        });
      });
}

}  // namespace Pelmora::Platform::Desktop
