#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Pelmora::Platform::Desktop {

// How far Assimp's FBX reader is trusted. It recurses once per level of nested records, and
// once per level of the part tree it builds from the file's model-to-model connections,
// following them without noticing a loop; a model with several parents is built once under
// each, and a model with pivots or offsets as a chain of up to 18 nodes. Within these limits
// it stays inside the import thread's stack (about 1.2 KB a part level) and builds at most
// `parts` nodes (about 80 MB and 0.1 s of Assimp's at the limit).
struct FbxLimits {
  int recordNesting = 64;     // files from the usual tools nest fewer than ten levels
  int partDepth = 1024;       // a long skeleton chain has a few hundred
  std::size_t parts = 16384;  // the nodes of the tree as built, repeats and pivot chains counted
};

// Why an FBX file (text or binary) must not be handed to Assimp: a record nesting, a part
// depth or a part count beyond `limits`, a loop of parents, or binary records that cannot be
// followed. None when it may be read. Reads the file's structure the way Assimp does, without
// recursing, and keeps only the models and their connections.
std::optional<std::string> FbxStructureProblem(std::string_view bytes, const FbxLimits& limits = {});

}  // namespace Pelmora::Platform::Desktop
