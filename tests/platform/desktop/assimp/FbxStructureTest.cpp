#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/desktop/assimp/AssimpModelImporter.h"
#include "support/FbxFiles.h"

namespace Pelmora::Platform::Desktop {
namespace {

using Testing::FbxScene;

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

}  // namespace
}  // namespace Pelmora::Platform::Desktop
