#include <benchmark/benchmark.h>

#include <string>

#include "platform/desktop/assimp/AssimpModelImporter.h"
#include "platform/desktop/assimp/FbxStructure.h"
#include "tests/support/FbxFiles.h"

namespace {

using Pelmora::Testing::FbxScene;

// The deepest tree of parts a file may have: 1024 models deep, the first 900 with every pivot
// node Assimp adds, 16,325 nodes in all (about 0.7 MB as text).
std::string DeepestFile(bool binary) {
  FbxScene scene = FbxScene::Chain(1024);
  scene.pivotedModels = 900;
  return binary ? Pelmora::Testing::BinaryFbx(scene, 7500) : Pelmora::Testing::AsciiFbx(scene);
}

// What the check before Assimp costs, against the whole read it guards.
void BM_FbxStructureCheck(benchmark::State& state) {
  const std::string file = DeepestFile(state.range(0) == 1);
  for (auto _ : state) benchmark::DoNotOptimize(Pelmora::Platform::Desktop::FbxStructureProblem(file));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_FbxStructureCheck)->ArgName("binary")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ReadFbx(benchmark::State& state) {
  const std::string file = DeepestFile(state.range(0) == 1);
  for (auto _ : state) {
    auto result = Pelmora::Platform::Desktop::AssimpModelImporter::Read(file, "fbx");
    if (!result) state.SkipWithError(result.error().c_str());
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_ReadFbx)->ArgName("binary")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
