#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/assimp/AssimpModelImporter.h"
#include "platform/desktop/assimp/FbxStructure.h"
#include "support/FbxFiles.h"
#include "support/HostileInputRow.h"

namespace Pelmora::Platform::Desktop {
namespace {

using Testing::FbxArray;
using Testing::FbxScene;

// `count` doubles, all `value`, as a zlib stream packed as tightly as zlib can.
std::string DeflatedDoubles(std::size_t count, double value) {
  const std::vector<double> values(count, value);
  uLongf size = compressBound(count * sizeof(double));
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(values.data()),
                      count * sizeof(double), Z_BEST_COMPRESSION),
            Z_OK);
  out.resize(size);
  return out;
}

struct Form {
  const char* name;
  std::function<std::string(const FbxScene&)> write;
};

const Form kForms[] = {
    {"text", [](const FbxScene& scene) { return Testing::AsciiFbx(scene); }},
    {"binary 7.4", [](const FbxScene& scene) { return Testing::BinaryFbx(scene, 7400); }},
    {"binary 7.5", [](const FbxScene& scene) { return Testing::BinaryFbx(scene, 7500); }},
};

TEST(FbxStructure, AModelTreeWithinTheLimitsReadsWithEveryPartUnderItsParent) {
  for (const auto& form : kForms) {
    SCOPED_TRACE(form.name);
    FbxScene scene = FbxScene::Chain(300);
    scene.extraNesting = 20;
    const ModelResult result = AssimpModelImporter::Read(form.write(scene), "fbx");
    ASSERT_TRUE(result) << result.error();
    // Assimp's root, then the chain in order.
    const auto& parts = result->parts;
    ASSERT_EQ(parts.size(), 301u);
    for (std::size_t i = 0; i < parts.size(); ++i) EXPECT_EQ(parts[i].parent, static_cast<int>(i) - 1);
    EXPECT_EQ(parts.back().name, "N" + std::to_string(FbxScene::kFirstModel + 299));
    ASSERT_EQ(parts.back().meshes.size(), 1u);
    EXPECT_EQ(parts.back().meshes[0]->indices.size(), 3u);
  }
}

// Models with pivots come as chains of up to 18 nodes each, in either form: the nodes are
// what the limit on parts counts.
TEST(FbxStructure, AModelWithPivotsIsBuiltAsAChainOfParts) {
  FbxScene scene = FbxScene::Chain(10);
  scene.pivotedModels = 10;
  std::optional<std::size_t> textParts;
  for (const auto& form : kForms) {
    SCOPED_TRACE(form.name);
    const ModelResult result = AssimpModelImporter::Read(form.write(scene), "fbx");
    ASSERT_TRUE(result) << result.error();
    const std::size_t parts = result->parts.size();
    EXPECT_GT(parts, 1 + 10 * 17u);
    EXPECT_LE(parts, 1 + 10 * 18u);
    if (!textParts) textParts = parts;
    EXPECT_EQ(parts, *textParts);
  }
}

// Each of these takes Assimp's FBX reader down, or far past what a phone holds, when handed
// to it: the import refuses them with a reason instead.
TEST(FbxStructure, AFileBeyondTheLimitsIsRefusedWithTheReason) {
  FbxScene loop = FbxScene::Chain(6);
  loop.links.push_back({FbxScene::kFirstModel + 1, FbxScene::kFirstModel + 4});  // an ancestor under its descendant
  FbxScene nested = FbxScene::Chain(1);
  nested.extraNesting = 200;
  // 1000 models of 18 nodes each: fewer than the limit as models, more as the nodes built.
  FbxScene pivoted = FbxScene::Chain(1000);
  pivoted.pivotedModels = 1000;
  struct Case {
    const char* name;
    FbxScene scene;
    const char* error;
  } cases[] = {
      {"a loop of parents", loop, "parts form a loop"},
      {"parts too deep", FbxScene::Chain(1100), "parts nest more than 1024 levels deep"},
      {"records too deep", nested, "records nest more than 64 levels deep"},
      {"a part in many places", FbxScene::Ladder(17), "more than 16384 parts"},
      {"pivot nodes past the limit", pivoted, "more than 16384 parts"},
  };
  for (const auto& form : kForms)
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(form.name) + ", " + c.name);
      const ModelResult result = AssimpModelImporter::Read(form.write(c.scene), "fbx");
      EXPECT_FALSE(result);
      if (result) continue;
      EXPECT_NE(result.error().find("Could not read the fbx model: its "), std::string::npos) << result.error();
      EXPECT_NE(result.error().find(c.error), std::string::npos) << result.error();
    }
}

// The reader sizes an array from the count it is given before reading a value, so a count that
// the file cannot hold is refused before it is asked for; counts that it can hold still read.
TEST(FbxStructure, AnArrayCountTheFileCannotHoldIsRefused) {
  FbxScene huge = FbxScene::Chain(1);
  huge.vertexCount = "999999999999";
  FbxScene overflowing = FbxScene::Chain(1);
  overflowing.vertexCount = "99999999999999999999999";
  FbxScene compressed = FbxScene::Chain(1);
  compressed.vertices = FbxArray{'d', 9, 1, DeflatedDoubles(9, 0.5)};
  // Zeros pack as tightly as deflate packs anything: about a thousand to one.
  const std::string zeros = DeflatedDoubles(1 << 20, 0);
  FbxScene tight = FbxScene::Chain(1);
  tight.vertices = FbxArray{'d', 1 << 20, 1, zeros};
  FbxScene inflated = FbxScene::Chain(1);
  inflated.vertices = FbxArray{'d', 0xffffffff, 1, zeros};
  // 8 * (2^29 + 9) is 72 in 32 bits: the stored length the reader checks it against.
  FbxScene wrapping = FbxScene::Chain(1);
  wrapping.vertices = FbxArray{'d', (1u << 29) + 9, 0, std::string(72, '\0')};
  struct Case {
    const char* name;
    std::string file;
    bool refused;
  } cases[] = {
      {"text, a trillion vertices", Testing::AsciiFbx(huge), true},
      {"text, a count past 64 bits", Testing::AsciiFbx(overflowing), true},
      {"binary, compressed", Testing::BinaryFbx(compressed, 7500), false},
      {"binary, compressed as tightly as deflate goes", Testing::BinaryFbx(tight, 7500), false},
      {"binary, compressed past what deflate can give", Testing::BinaryFbx(inflated, 7500), true},
      {"binary, a count that wraps in 32 bits", Testing::BinaryFbx(wrapping, 7400), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto problem = FbxStructureProblem(c.file);
    EXPECT_EQ(problem.has_value(), c.refused) << problem.value_or("");
    if (problem) {
      EXPECT_EQ(*problem, "its arrays claim more values than its " + std::to_string(c.file.size()) + " bytes can hold");
    }
  }
  // What passes reads whole; what is refused gives the import's usual error.
  const ModelResult read = AssimpModelImporter::Read(cases[2].file, "fbx");
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->parts.back().meshes.size(), 1u);
  EXPECT_EQ(read->parts.back().meshes[0]->indices.size(), 3u);
  const ModelResult refused = AssimpModelImporter::Read(cases[0].file, "fbx");
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("Could not read the fbx model: its arrays claim"), std::string::npos)
      << refused.error();
  Testing::HostileInputRow(15, "a 331-byte FBX claiming 999999999999 vertices",
                           "refused before the importer reserves anything");
}

}  // namespace
}  // namespace Pelmora::Platform::Desktop
