#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/desktop/Modules.h"
#include "platform/desktop/assimp/AssimpModule.h"
#include "runner/Subprocess.h"

namespace Pelmora::Platform::Desktop {
namespace {

TEST(Modules, ALinkedInModuleIsTakenFromTheProcessAndAMissingOneSaysWhichAndWhy) {
  std::string error;
  const auto* assimp = LoadModuleTable<AssimpModule>("assimp", error);
  ASSERT_TRUE(assimp) << error;
  EXPECT_EQ(assimp, LoadModuleTable<AssimpModule>("assimp", error));
  EXPECT_TRUE(assimp->importer);

  EXPECT_FALSE(LoadModule("absent", error));
  EXPECT_NE(error.find("The module pelmora_absent.so could not be loaded: "), std::string::npos) << error;
  EXPECT_NE(error.find("cannot open shared object file"), std::string::npos) << error;
}

// How a command failed; empty when it succeeded.
std::string Failure(std::vector<std::string> args) {
  Testing::Subprocess process(std::move(args));
  std::string out, err;
  const int status = process.Finish(out, err);
  return status == 0 ? "" : "status " + std::to_string(status) + ": " + err;
}

// The binary starts without the modules' libraries, and each module finds every host-layer
// symbol it needs in the binary itself (bound at once, so a missing one fails here and not at
// the first use in a visitor's run).
TEST(Modules, EveryModuleLoadsIntoTheRealBinaryWhichStartsWithoutTheirLibraries) {
  Testing::Subprocess ldd({"/usr/bin/ldd", PELMORA_BINARY});
  std::string linked, err;
  ASSERT_EQ(ldd.Finish(linked, err), 0) << err;
  for (const char* library : {"libassimp", "libgstreamer", "libZXing", "libwebkitgtk", "libgtk-4", "libcairo"})
    EXPECT_EQ(linked.find(library), std::string::npos) << library;

  // The sanitizer's runtime comes first in the binary's own list; a preloaded module comes before it.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asanOptions = std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0";
  for (const char* name : {"assimp", "gstreamer", "gtk", "zxing"}) {
    const auto file = std::filesystem::path(PELMORA_MODULE_DIR) / ("pelmora_" + std::string(name) + ".so");
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    EXPECT_EQ(Failure({"/usr/bin/env", "LD_BIND_NOW=1", "LD_PRELOAD=" + file.string(), asanOptions, PELMORA_BINARY,
                       "--version"}),
              "")
        << file;
  }
}

}  // namespace
}  // namespace Pelmora::Platform::Desktop
