#pragma once

#include <string>

namespace Pelmora::Platform::Desktop {

// The desktop services that stand on large libraries (Assimp, GStreamer, ZXing, WebKitGTK,
// GTK) are built as modules of their own, `pelmora_NAME.so`, so that a run which never needs
// them does not load those libraries at start. Each module has one entry point,
// `pelmora_NAME_module`, which gives a table of its factories (NAME/NAMEModule.h).
//
// The module is looked for where the dynamic loader looks for the executable's libraries:
// LD_LIBRARY_PATH, then the executable's run path (the build tree, or ../lib/pelmora beside an
// installed binary), then the system's folders. A program that links a
// module's static library whole already holds the entry point, and no file is loaded.
// Loaded once for the process and never unloaded; safe on any thread. None, with `error`
// saying which module is missing and why, when it cannot be loaded.
const void* LoadModule(const std::string& name, std::string& error);

template <class Table>
const Table* LoadModuleTable(const std::string& name, std::string& error) {
  return static_cast<const Table*>(LoadModule(name, error));
}

}  // namespace Pelmora::Platform::Desktop
