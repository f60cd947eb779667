#pragma once

// FBX files made to measure, in the text form and the binary one (32-bit record offsets before
// version 7500, 64-bit from it): a triangle's geometry, models linked to their parents by
// object-to-object connections (parent 0 is the file's root), and optionally a run of nested
// records that means nothing.
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace Pelmora::Testing {

// A binary array property as it is stored: its type code, the count it claims, its encoding
// (1: zlib) and its stored bytes, which need not hold the count.
struct FbxArray {
  char type = 'd';
  std::uint32_t items = 0;
  std::uint32_t encoding = 0;
  std::string stored;
};

struct FbxScene {
  std::vector<std::int64_t> models;
  std::vector<std::pair<std::int64_t, std::int64_t>> links;  // child, parent
  int extraNesting = 0;                                      // levels of empty records
  // How many models, from the first, carry every offset, pivot and extra transform that
  // Assimp builds a node of its own for.
  int pivotedModels = 0;
  // What the text form's vertex array claims to hold, and the binary form's vertex array in
  // place of the triangle's.
  std::string vertexCount = "9";
  std::optional<FbxArray> vertices;

  // `count` models in a line below the root, the last holding the triangle.
  static FbxScene Chain(int count) {
    FbxScene scene;
    for (int i = 0; i < count; ++i) {
      scene.models.push_back(kFirstModel + i);
      scene.links.push_back({kFirstModel + i, i == 0 ? 0 : kFirstModel + i - 1});
    }
    scene.links.push_back({kGeometry, kFirstModel + count - 1});
    return scene;
  }
  // `levels` pairs of models, both of each pair children of both of the pair above: a file
  // that lists 2 * levels models and a tree that holds 2^(levels + 1) - 2 of them.
  static FbxScene Ladder(int levels) {
    FbxScene scene;
    for (int level = 0; level < levels; ++level)
      for (int side = 0; side < 2; ++side) {
        const std::int64_t id = kFirstModel + 2 * level + side;
        scene.models.push_back(id);
        if (level == 0) scene.links.push_back({id, 0});
        for (int above = 0; level > 0 && above < 2; ++above)
          scene.links.push_back({id, kFirstModel + 2 * (level - 1) + above});
      }
    scene.links.push_back({kGeometry, kFirstModel});
    return scene;
  }

  static constexpr std::int64_t kGeometry = 1000;
  static constexpr std::int64_t kFirstModel = 2000;
};

// Each with the value 2, 3, 4, which none of them has by default.
inline constexpr std::pair<const char*, const char*> kPivotProperties[] = {
    {"RotationOffset", "Vector3D"},         {"RotationPivot", "Vector3D"},     {"ScalingOffset", "Vector3D"},
    {"ScalingPivot", "Vector3D"},           {"PreRotation", "Vector3D"},       {"PostRotation", "Vector3D"},
    {"GeometricTranslation", "Vector3D"},   {"GeometricRotation", "Vector3D"}, {"GeometricScaling", "Vector3D"},
    {"Lcl Translation", "Lcl Translation"}, {"Lcl Rotation", "Lcl Rotation"},  {"Lcl Scaling", "Lcl Scaling"},
};

inline std::string AsciiFbx(const FbxScene& scene) {
  std::string out =
      "; FBX 7.4.0 project file\n"
      "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
      "Objects:  {\n"
      "\tGeometry: 1000, \"Geometry::Tri\", \"Mesh\" {\n"
      "\t\tVertices: *" +
      scene.vertexCount +
      " {\n\t\t\ta: 0,0,0,1,0,0,0,1,0\n\t\t}\n"
      "\t\tPolygonVertexIndex: *3 {\n\t\t\ta: 0,1,-3\n\t\t}\n"
      "\t\tGeometryVersion: 124\n\t}\n";
  std::string pivots = "\t\tProperties70:  {\n";
  for (const auto& [name, type] : kPivotProperties)
    pivots += std::string("\t\t\tP: \"") + name + "\", \"" + type + "\", \"\", \"A\",2,3,4\n";
  pivots += "\t\t}\n";
  for (std::size_t i = 0; i < scene.models.size(); ++i) {
    const std::string id = std::to_string(scene.models[i]);
    out += "\tModel: " + id + ", \"Model::N" + id + "\", \"Mesh\" {\n\t\tVersion: 232\n" +
           (static_cast<int>(i) < scene.pivotedModels ? pivots : "") + "\t}\n";
  }
  out += "}\nConnections:  {\n";
  for (const auto& [child, parent] : scene.links)
    out += "\tC: \"OO\"," + std::to_string(child) + "," + std::to_string(parent) + "\n";
  out += "}\n";
  for (int i = 0; i < scene.extraNesting; ++i) out += "Extra: {\n";
  for (int i = 0; i < scene.extraNesting; ++i) out += "}\n";
  return out;
}

// One record of the binary form, with its properties and the records nested in it.
struct FbxRecord {
  using Property = std::variant<std::int32_t, std::int64_t, double, std::string, std::vector<double>,
                                std::vector<std::int32_t>, FbxArray>;
  std::string name;
  std::vector<Property> properties;
  std::vector<FbxRecord> children;
};

class BinaryFbxWriter {
 public:
  explicit BinaryFbxWriter(std::uint32_t version) : wide_(version >= 7500) {
    out_.assign("Kaydara FBX Binary  \0\x1a\0", 23);
    Put(version, 4);
  }

  void Write(const FbxRecord& record) {
    const std::size_t start = out_.size();
    Put(0, Word());  // the end offset, filled in below
    Put(record.properties.size(), Word());
    const std::size_t lengthAt = out_.size();
    Put(0, Word());
    out_ += static_cast<char>(record.name.size());
    out_ += record.name;
    const std::size_t propertiesAt = out_.size();
    for (const auto& property : record.properties) WriteProperty(property);
    Set(lengthAt, out_.size() - propertiesAt, Word());
    if (!record.children.empty()) {
      for (const auto& child : record.children) Write(child);
      out_.append(3 * Word() + 1, '\0');  // the record that closes a nested list
    }
    Set(start, out_.size(), Word());
  }

  // The file: the records written so far and the empty record that ends them.
  std::string Finish() {
    out_.append(3 * Word() + 1, '\0');
    return out_;
  }

 private:
  std::size_t Word() const { return wide_ ? 8 : 4; }
  void Put(std::uint64_t value, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) out_ += static_cast<char>((value >> (8 * i)) & 0xff);
  }
  void Set(std::size_t at, std::uint64_t value, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) out_[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
  }
  void WriteProperty(const FbxRecord::Property& property) {
    if (const auto* i = std::get_if<std::int32_t>(&property)) {
      out_ += 'I';
      Put(static_cast<std::uint32_t>(*i), 4);
    } else if (const auto* l = std::get_if<std::int64_t>(&property)) {
      out_ += 'L';
      Put(static_cast<std::uint64_t>(*l), 8);
    } else if (const auto* value = std::get_if<double>(&property)) {
      out_ += 'D';
      Put(std::bit_cast<std::uint64_t>(*value), 8);
    } else if (const auto* s = std::get_if<std::string>(&property)) {
      out_ += 'S';
      Put(s->size(), 4);
      out_ += *s;
    } else if (const auto* d = std::get_if<std::vector<double>>(&property)) {
      out_ += 'd';
      Put(d->size(), 4), Put(0, 4), Put(d->size() * 8, 4);
      for (const double value : *d) {
        std::uint64_t bits;
        std::memcpy(&bits, &value, 8);
        Put(bits, 8);
      }
    } else if (const auto* ints = std::get_if<std::vector<std::int32_t>>(&property)) {
      out_ += 'i';
      Put(ints->size(), 4), Put(0, 4), Put(ints->size() * 4, 4);
      for (const std::int32_t value : *ints) Put(static_cast<std::uint32_t>(value), 4);
    } else if (const auto* array = std::get_if<FbxArray>(&property)) {
      out_ += array->type;
      Put(array->items, 4), Put(array->encoding, 4), Put(array->stored.size(), 4);
      out_ += array->stored;
    }
  }

  bool wide_;
  std::string out_;
};

inline std::string BinaryFbx(const FbxScene& scene, std::uint32_t version) {
  BinaryFbxWriter writer(version);
  writer.Write({"FBXHeaderExtension",
                {},
                {{"FBXHeaderVersion", {std::int32_t{1003}}, {}}, {"FBXVersion", {std::int32_t(version)}, {}}}});
  FbxRecord objects{"Objects", {}, {}};
  objects.children.push_back({"Geometry",
                              {FbxScene::kGeometry, std::string("Tri\0\1Geometry", 13), std::string("Mesh")},
                              {{"Vertices",
                                {scene.vertices ? FbxRecord::Property(*scene.vertices)
                                                : FbxRecord::Property(std::vector<double>{0, 0, 0, 1, 0, 0, 0, 1, 0})},
                                {}},
                               {"PolygonVertexIndex", {std::vector<std::int32_t>{0, 1, -3}}, {}},
                               {"GeometryVersion", {std::int32_t{124}}, {}}}});
  FbxRecord pivots{"Properties70", {}, {}};
  for (const auto& [name, type] : kPivotProperties)
    pivots.children.push_back(
        {"P", {std::string(name), std::string(type), std::string(), std::string("A"), 2.0, 3.0, 4.0}, {}});
  for (std::size_t i = 0; i < scene.models.size(); ++i) {
    const auto id = scene.models[i];
    FbxRecord model{"Model",
                    {id, "N" + std::to_string(id) + std::string("\0\1Model", 7), std::string("Mesh")},
                    {{"Version", {std::int32_t{232}}, {}}}};
    if (static_cast<int>(i) < scene.pivotedModels) model.children.push_back(pivots);
    objects.children.push_back(std::move(model));
  }
  writer.Write(objects);
  FbxRecord connections{"Connections", {}, {}};
  for (const auto& [child, parent] : scene.links)
    connections.children.push_back({"C", {std::string("OO"), child, parent}, {}});
  writer.Write(connections);
  if (scene.extraNesting > 0) {
    FbxRecord extra{"Extra", {std::int32_t{0}}, {}};
    for (int i = 1; i < scene.extraNesting; ++i) extra = FbxRecord{"Extra", {std::int32_t{0}}, {std::move(extra)}};
    writer.Write(extra);
  }
  return writer.Finish();
}

}  // namespace Pelmora::Testing
