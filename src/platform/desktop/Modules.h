#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/core/Result.h"

namespace Pelmora::Platform::Desktop {

// The desktop services that stand on large libraries (Assimp, GStreamer, ZXing, WebKitGTK,
// GTK) are built as modules of their own, `pelmora_NAME.so`, so that a run which never needs
// them does not load those libraries at start. Each module has one entry point,
// `pelmora_NAME_module`, which gives a table of its factories (NAME/NAMEModule.h).
//
// Every table has one shape: it begins with `std::uint32_t version`, stamped with the table's
// `kVersion` as the module was built, and that constant goes up whenever the table changes, so
// a module left over from another build is refused instead of called through the wrong
// entries. A factory that cannot fail returns its object; one that can returns a Result.
//
// The module is looked for where the dynamic loader looks for the executable's libraries:
// LD_LIBRARY_PATH, then the executable's run path (the build tree, or ../lib/pelmora beside an
// installed binary), then the system's folders. A program that links a
// module's static library whole already holds the entry point, and no file is loaded.
// Loaded once for the process and never unloaded; safe on any thread. Why not, saying which
// module is missing, when it cannot be loaded.
Result<const void*> LoadModule(const std::string& name);

// A file that is installed beside the modules (a helper program), looked for in the same folders
// in the same order; none when no folder holds it.
std::optional<std::filesystem::path> FindBesideModules(const std::string& file);

// Why a table stamped `found` cannot be read as one of `wanted`.
std::string StaleModule(const std::string& name, std::uint32_t found, std::uint32_t wanted);

template <class Table>
Result<const Table*> LoadModuleTable(const std::string& name) {
  auto module = LoadModule(name);
  if (!module) return Unexpected(std::move(module).error());
  const auto* table = static_cast<const Table*>(*module);
  if (table->version != Table::kVersion) return Unexpected(StaleModule(name, table->version, Table::kVersion));
  return table;
}

}  // namespace Pelmora::Platform::Desktop
