#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "platform/desktop/Modules.h"
#include "platform/desktop/assimp/AssimpModule.h"
#include "runner/Subprocess.h"

namespace Pelmora::Platform::Desktop {
namespace {

// A table as a module built against an older header of it would have stamped it.
struct StaleTable {
  static constexpr std::uint32_t kVersion = 3;
  std::uint32_t version = 2;
};

}  // namespace
}  // namespace Pelmora::Platform::Desktop

// Found in the test binary itself, as a linked-in module's entry point is.
extern "C" const void* pelmora_stale_module() {
  static const Pelmora::Platform::Desktop::StaleTable table;
  return &table;
}

namespace Pelmora::Platform::Desktop {
namespace {

TEST(Modules, ALinkedInModuleIsTakenFromTheProcessAndAMissingOneSaysWhichAndWhy) {
  const auto assimp = LoadModuleTable<AssimpModule>("assimp");
  ASSERT_TRUE(assimp) << assimp.error();
  const auto again = LoadModuleTable<AssimpModule>("assimp");
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*assimp, *again);
  EXPECT_TRUE((*assimp)->importer);

  const auto absent = LoadModule("absent");
  ASSERT_FALSE(absent);
  EXPECT_NE(absent.error().find("The module pelmora_absent.so could not be loaded: "), std::string::npos)
      << absent.error();
  EXPECT_NE(absent.error().find("cannot open shared object file"), std::string::npos) << absent.error();
}

TEST(Modules, ATableStampedByAnotherBuildIsRefusedSayingWhichVersions) {
  const auto stale = LoadModuleTable<StaleTable>("stale");
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error(),
            "The module pelmora_stale.so is from another build: its table is version 2, this program reads version 3.");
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
