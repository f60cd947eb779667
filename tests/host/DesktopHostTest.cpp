#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "favourites/Favourites.h"
#include "host/DesktopHost.h"
#include "host/FrameLoop.h"
#include "platform/services/Http.h"
#include "platform/services/KeyValueStore.h"
#include "demoshop/DemoShop.h"
#include "support/TempFolder.h"

namespace Pelmora::Host {
namespace {

// A host on the embedded demo shop with its data in `temp`, logging errors only.
std::unique_ptr<DesktopHost> StartDemoHost(const Testing::TempFolder& temp, std::string& error) {
  error.clear();
  HostOptions options;
  options.dataDir = temp.Path();
  options.logLevel = Platform::LogLevel::Error;
  auto host = DesktopHost::Start(options);
  if (!host) {
    error = host.error();
    return nullptr;
  }
  return std::move(*host);
}

TEST(DesktopHost, FillsEveryServiceAndServesTheDemoShopWhenNoShopIsGiven) {
  Testing::TempFolder temp;
  std::string error;
  auto host = StartDemoHost(temp, error);
  ASSERT_TRUE(host) << error;
  const auto& services = host->GetEngine().GetServices();
  EXPECT_TRUE(services.http && services.ar && services.models && services.screens && services.toast && services.store &&
              services.browser && services.qr && services.webViews && services.screen && services.video &&
              services.cameras && services.background);
  ASSERT_TRUE(host->EmbeddedShop());
  EXPECT_EQ(host->Config().shop, host->EmbeddedShop()->BaseUrl());
  EXPECT_TRUE(host->Config().account);
  EXPECT_TRUE(host->GetEngine().Catalogue().Find(host->Config().settings.startScene));

  // The favourites keep what they add in the host's store.
  auto content = std::make_shared<Content>();
  content->id = "7";
  Favourites::AddFavourite(content);
  EXPECT_TRUE(services.store->Load("favourites"));
}

TEST(DesktopHost, GivesNoHostAndTheReasonWhenWhatItNeedsIsUnusable) {
  Testing::TempFolder temp;
  const auto notAPicture = temp.Path() / "wall.png";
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
    c.set(options);
    auto host = DesktopHost::Start(options);
    ASSERT_FALSE(host);
    EXPECT_NE(host.error().find(c.reason), std::string::npos) << host.error();
  }
}

TEST(DesktopHost, WarnsOnceWhenTheAccountWouldTravelUnencrypted) {
  constexpr const char* kSecret = "pw-31d9-never-logged";
  struct Case {
    const char* shop;
    bool account;
    std::size_t warnings;
  } cases[] = {
      {"http://shop.example", true, 1},
      {"HTTP://someone:"
       "pw-31d9-never-logged"
       "@shop.example:8080/",
       true, 1},
      {"http://127.0.0.1.shop.example/", true, 1},
      {"https://shop.example", true, 0},
      {"HTTPS://shop.example/", true, 0},
      {"http://shop.example", false, 0},
      {"http://127.0.0.1:8080", true, 0},
      {"http://localhost/", true, 0},
      {"http://[::1]:9/", true, 0},
  };
  Testing::TempFolder temp;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shop);
    if (c.account) {
      setenv("PELMORA_SHOP_USER", "someone", 1);
      setenv("PELMORA_SHOP_PASSWORD", kSecret, 1);
    }
    Platform::LogCapture log;
    {
      HostOptions options;
      options.shop = c.shop;
      options.dataDir = temp.Path();
      options.logLevel = Platform::LogLevel::Error;
      auto host = DesktopHost::Start(options);
      EXPECT_TRUE(host) << host.error();
    }
    unsetenv("PELMORA_SHOP_USER");
    unsetenv("PELMORA_SHOP_PASSWORD");
    std::size_t warnings = 0;
    for (const auto& line : log.Texts(Platform::LogLevel::Warning))
      warnings += line.find("not https") != std::string::npos;
    EXPECT_EQ(warnings, c.warnings);
    for (const auto& line : log.Texts()) EXPECT_EQ(line.find(kSecret), std::string::npos) << line;
  }
}

TEST(DesktopHost, StepsUntilDoneAndStopsWhenTheAppQuitsOrTheTimeRunsOut) {
  Testing::TempFolder temp;
  std::string error;
  auto host = StartDemoHost(temp, error);
  ASSERT_TRUE(host) << error;
  Platform::Engine& engine = host->GetEngine();

  const auto start = engine.FrameNumber();
  int told = 0;
  EXPECT_EQ(Host::Run(
                engine, [&] { return engine.FrameNumber() - start == 3; }, Pacing::AsFastAsWorkArrives, 600,
                [&](const FrameTime&) { ++told; }),
            RunEnd::Done);
  EXPECT_EQ(engine.FrameNumber() - start, 3u);
  EXPECT_EQ(told, 3) << "told after every frame";

  // Never done: no frames beyond the first once no time is left.
  const auto before = engine.FrameNumber();
  EXPECT_EQ(Host::Run(
                engine, [] { return false; }, Pacing::RealTime, 0),
            RunEnd::TimedOut);
  EXPECT_EQ(engine.FrameNumber() - before, 1u);

  // A quit ends the wait at once, however long it may still run.
  EXPECT_EQ(Host::Run(
                engine,
                [&] {
                  engine.Quit();
                  return false;
                },
                Pacing::RealTime, 600),
            RunEnd::Quit);
}

}  // namespace
}  // namespace Pelmora::Host
