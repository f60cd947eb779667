/*
 * Turns a model into one flat run of bytes and back, in the machine's own byte order and struct
 * layout, so both ends must be built with the same types. WriteModel numbers the distinct meshes
 * as it meets them, writes each once and lets the parts refer to them by number; ReadModel
 * rebuilds that sharing, with a bounds check before each copy. The layout carries no tags, so both
 * functions must go through the same fields in the same order.
 */
#include "platform/desktop/sandbox/ModelWire.h"

#include <cstring>
#include <map>
#include <string>
#include <type_traits>

namespace Pelmora::Platform::Desktop::Sandbox {
namespace {

class Writer {
 public:
  template <class T>
  void Put(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof value);
  }
  template <class T>
  void PutAll(const std::vector<T>& values) {
    // The count is of elements, not bytes: three 32-bit indices take 4 + 12 = 16 bytes.
    Put(static_cast<std::uint32_t>(values.size()));
    const auto* p = reinterpret_cast<const std::uint8_t*>(values.data());
    bytes.insert(bytes.end(), p, p + values.size() * sizeof(T));
  }
  void PutText(const std::string& text) { PutAll(std::vector<char>(text.begin(), text.end())); }

  std::vector<std::uint8_t> bytes;
};

// Reads what Writer wrote; every read past the end fails the whole answer.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  template <class T>
  bool Get(T& value) {
    // at_ does not pass the end, so this subtraction cannot wrap, while a sum of at_ and a size
    // might.
    if (bytes_.size() - at_ < sizeof value) return false;
    std::memcpy(&value, bytes_.data() + at_, sizeof value);
    at_ += sizeof value;
    return true;
  }
  template <class T>
  bool GetAll(std::vector<T>& values) {
    std::uint32_t count = 0;
    // Dividing what is left avoids a product that could overflow, and doing so before resize keeps
    // a false count from allocating much. With 10 bytes left and 4-byte elements, a count of 2
    // passes and 3 fails.
    if (!Get(count) || (bytes_.size() - at_) / sizeof(T) < count) return false;
    values.resize(count);
    if (count > 0) std::memcpy(values.data(), bytes_.data() + at_, std::size_t(count) * sizeof(T));
    at_ += std::size_t(count) * sizeof(T);
    return true;
  }
  bool GetText(std::string& text) {
    std::vector<char> chars;
    if (!GetAll(chars)) return false;
    text.assign(chars.begin(), chars.end());
    return true;
  }
  bool AtEnd() const { return at_ == bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

Result<ModelData> Broken(const char* what) {
  return Unexpected(std::string("The model reader's answer is broken: ") + what + ".");
}

}  // namespace

std::vector<std::uint8_t> WriteModel(const ModelData& model) {
  Writer out;
  // The map is ordered by address, so the list beside it keeps the order of first meeting, which
  // is what the numbers mean.
  std::map<const Mesh*, std::uint32_t> index;
  std::vector<const Mesh*> meshes;
  for (const auto& part : model.parts)
    for (const auto& mesh : part.meshes)
      if (index.emplace(mesh.get(), static_cast<std::uint32_t>(meshes.size())).second) meshes.push_back(mesh.get());
  out.Put(static_cast<std::uint32_t>(meshes.size()));
  for (const Mesh* mesh : meshes) {
    out.PutText(mesh->name);
    out.PutAll(mesh->vertices);
    out.PutAll(mesh->indices);
  }
  out.Put(static_cast<std::uint32_t>(model.parts.size()));
  for (const auto& part : model.parts) {
    out.PutText(part.name);
    out.Put(static_cast<std::int32_t>(part.parent));
    out.Put(part.position);
    out.Put(part.rotation);
    out.Put(part.scale);
    std::vector<std::uint32_t> refs;
    for (const auto& mesh : part.meshes) refs.push_back(index.at(mesh.get()));
    out.PutAll(refs);
  }
  return std::move(out.bytes);
}

Result<ModelData> ReadModel(std::span<const std::uint8_t> bytes) {
  Reader in(bytes);
  std::uint32_t meshCount = 0;
  if (!in.Get(meshCount)) return Broken("no meshes");
  std::vector<std::shared_ptr<const Mesh>> meshes;
  // The count itself is not checked, nor used to reserve memory. Each round must read at least
  // three 4-byte counts, so a count too large ends at the first short read.
  for (std::uint32_t i = 0; i < meshCount; ++i) {
    auto mesh = std::make_shared<Mesh>();
    if (!in.GetText(mesh->name) || !in.GetAll(mesh->vertices) || !in.GetAll(mesh->indices))
      return Broken("a mesh is cut short");
    if (mesh->indices.size() % 3 != 0) return Broken("a mesh has a partial triangle");
    for (unsigned v : mesh->indices)
      if (v >= mesh->vertices.size()) return Broken("a triangle names a corner the mesh does not have");
    meshes.push_back(std::move(mesh));
  }
  // Zero parts is accepted and gives a model with none.
  std::uint32_t partCount = 0;
  if (!in.Get(partCount)) return Broken("no parts");
  ModelData model;
  for (std::uint32_t i = 0; i < partCount; ++i) {
    ModelData::Part part;
    std::int32_t parent = 0;
    std::vector<std::uint32_t> refs;
    if (!in.GetText(part.name) || !in.Get(parent) || !in.Get(part.position) || !in.Get(part.rotation) ||
        !in.Get(part.scale) || !in.GetAll(refs))
      return Broken("a part is cut short");
    // Parents come before their children, the root first.
    if (i == 0 ? parent != -1 : parent < 0 || static_cast<std::uint32_t>(parent) >= i)
      return Broken("a part's parent is not before it");
    part.parent = parent;
    for (std::uint32_t ref : refs) {
      if (ref >= meshes.size()) return Broken("a part names a mesh there is not");
      part.meshes.push_back(meshes[ref]);
    }
    model.parts.push_back(std::move(part));
  }
  if (!in.AtEnd()) return Broken("it goes on after the last part");
  return model;
}

}  // namespace Pelmora::Platform::Desktop::Sandbox
