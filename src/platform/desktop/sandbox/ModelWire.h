#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/services/ModelImporter.h"

// A model as the parser helper hands it to the app: its meshes once each, then its parts,
// which name their meshes by index. Read back with every count and index checked, since the
// helper's answer is only as sound as the parsers that made it.
namespace Pelmora::Platform::Desktop::Sandbox {

std::vector<std::uint8_t> WriteModel(const ModelData& model);
Result<ModelData> ReadModel(std::span<const std::uint8_t> bytes);

}  // namespace Pelmora::Platform::Desktop::Sandbox
