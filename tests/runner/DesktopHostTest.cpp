/*
 * Starts real desktop hosts on a temporary data folder. The first test checks that a host without
 * a given shop has its services, runs the embedded shop and has a start scene it can find; the
 * second, that a start with unusable input gives no host and puts the reason in the error string.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "favourites/Favourites.h"
#include "platform/services/Http.h"
#include "platform/services/KeyValueStore.h"
#include "runner/DesktopHost.h"
#include "runner/demoshop/DemoShop.h"
#include "support/TempFolder.h"

namespace Pelmora::Runner {
namespace {

TEST(DesktopHost, FillsEveryServiceAndServesTheDemoShopWhenNoShopIsGiven) {
  Testing::TempFolder temp;
  HostOptions options;
  options.dataDir = temp.Path();
  options.logLevel = Platform::LogLevel::Error;
  std::string error;
  auto host = DesktopHost::Start(options, error);
  ASSERT_TRUE(host) << error;
  const auto& services = host->GetEngine().GetServices();
  EXPECT_TRUE(services.http && services.ar && services.models && services.screens && services.toast && services.store &&
              services.browser);
  ASSERT_TRUE(host->EmbeddedShop());
  EXPECT_EQ(host->Config().shop, host->EmbeddedShop()->BaseUrl());
  EXPECT_TRUE(host->Config().account);
  EXPECT_TRUE(host->GetEngine().Catalogue().Find(host->Config().settings.startScene));

  // The favourites keep what they add in the host's store.
  auto content = std::make_shared<Content>();
  // AddFavourite is given no store, so finding the entry in this host's store shows that the host
  // connected the two.
  content->id = "7";
  Favourites::AddFavourite(content);
  EXPECT_TRUE(services.store->Load("favourites"));
}

TEST(DesktopHost, GivesNoHostAndTheReasonWhenWhatItNeedsIsUnusable) {
  Testing::TempFolder temp;
  const auto notAPicture = temp.Path() / "wall.png";
  // The unnamed stream closes at the end of this statement, so the text is on disk before a host
  // reads it.
  std::ofstream(notAPicture) << "no picture";
  struct Case {
    std::function<void(HostOptions&)> set;
    const char* reason;
  } cases[] = {
      {[&](HostOptions& o) { o.config = temp.Path() / "missing.json"; }, "missing.json"},
      {[&](HostOptions& o) { o.wallPhoto = notAPicture; }, "is no picture"},
      {[&](HostOptions& o) { o.wallPhoto = temp.Path() / "absent.png"; }, "Cannot read the wall photo"},
  };
  for (const auto& c : cases) {
    HostOptions options;
    options.dataDir = temp.Path();
    options.wallWidth = 2;
    // Runs last, so that a case can override the shared values, on options made anew for each
    // case.
    c.set(options);
    std::string error;
    EXPECT_FALSE(DesktopHost::Start(options, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace Pelmora::Runner
