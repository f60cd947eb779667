#include <benchmark/benchmark.h>

#include <string>

#include "platform/desktop/assimp/AssimpModelImporter.h"
#include "platform/desktop/assimp/FbxStructure.h"
#include "tests/support/FbxFiles.h"

namespace {

using Pelmora::Testing::FbxScene;

// The deepest tree of parts a file may have (1024 levels, every model with each pivot node
// Assimp adds): about 0.8 MB of text, or the same models in the binary form.
std::string DeepestFile(bool binary) {
  FbxScene scene = FbxScene::Chain(1024);
  if (binary) return Pelmora::Testing::BinaryFbx(scene, 7500);
  scene.pivots = true;
  return Pelmora::Testing::AsciiFbx(scene);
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
    if (!result.ok) state.SkipWithError(result.error.c_str());
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_ReadFbx)->ArgName("binary")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
