#include "platform/desktop/Modules.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstddef>
#include <map>
#include <mutex>
#include <vector>

namespace Pelmora::Platform::Desktop {
namespace {

// The directories the dynamic loader would search for a library of the executable, its run
// path among them, in its order. dlopen itself searches the run path of its caller, which is
// not the executable when a sanitizer's runtime stands between them.
std::vector<std::string> SearchPath() {
  std::vector<std::string> folders;
  void* program = dlopen(nullptr, RTLD_LAZY);
  Dl_serinfo size;
  if (!program) return folders;
  if (dlinfo(program, RTLD_DI_SERINFOSIZE, &size) != 0) {
    dlclose(program);
    return folders;
  }
  std::vector<std::max_align_t> storage(size.dls_size / sizeof(std::max_align_t) + 1);
  auto* info = reinterpret_cast<Dl_serinfo*>(storage.data());
  if (dlinfo(program, RTLD_DI_SERINFOSIZE, info) == 0 && dlinfo(program, RTLD_DI_SERINFO, info) == 0)
    for (unsigned i = 0; i < info->dls_cnt; ++i) folders.emplace_back(info->dls_serpath[i].dls_name);
  dlclose(program);
  return folders;
}

void* Open(const std::string& file) {
  for (const auto& folder : SearchPath()) {
    const std::string path = folder + "/" + file;
    if (access(path.c_str(), F_OK) == 0) return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

Result<const void*> LoadModule(const std::string& name) {
  static std::mutex mutex;
  static std::map<std::string, const void*> loaded;
  std::lock_guard lock(mutex);
  if (auto it = loaded.find(name); it != loaded.end()) return it->second;

  using Entry = const void* (*)();
  const std::string symbol = "pelmora_" + name + "_module";
  void* entry = dlsym(RTLD_DEFAULT, symbol.c_str());
  if (!entry) {
    const std::string file = "pelmora_" + name + ".so";
    // Never closed: what it made may live until the process ends.
    void* handle = Open(file);
    if (!handle) {
      const char* why = dlerror();
      return Unexpected("The module " + file + " could not be loaded: " + (why ? why : "unknown error"));
    }
    entry = dlsym(handle, symbol.c_str());
    if (!entry) return Unexpected("The module " + file + " has no entry point " + symbol + ".");
  }
  const void* table = reinterpret_cast<Entry>(entry)();
  loaded[name] = table;
  return table;
}

std::optional<std::filesystem::path> FindBesideModules(const std::string& file) {
  for (const auto& folder : SearchPath()) {
    const std::string path = folder + "/" + file;
    if (access(path.c_str(), X_OK) == 0) return std::filesystem::path(path);
  }
  return std::nullopt;
}

std::string StaleModule(const std::string& name, std::uint32_t found, std::uint32_t wanted) {
  return "The module pelmora_" + name + ".so is from another build: its table is version " + std::to_string(found) +
         ", this program reads version " + std::to_string(wanted) + ".";
}

}  // namespace Pelmora::Platform::Desktop
