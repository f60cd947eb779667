/*
 * Starts real desktop hosts and checks what they offer, when they refuse to start, what they log
 * and how the frame loop ends. Each test fills HostOptions with a temporary data folder and calls
 * DesktopHost::Start, which gives either a host or the reason for having none. Some tests steer
 * the host through environment variables, which belong to the whole process and are therefore
 * cleared or put back afterwards. A host keeps its embedded shop and its port for as long as it
 * lives, so the scopes of the host variables matter.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "demoshop/DemoShop.h"
#include "favourites/Favourites.h"
#include "host/DesktopHost.h"
#include "host/FrameLoop.h"
#include "host/Settings.h"
#include "platform/services/Http.h"
#include "platform/services/KeyValueStore.h"
#include "support/TempFolder.h"

namespace Pelmora::Host {
namespace {

// A host on the embedded demo shop with its data in `temp`, logging errors only.
std::unique_ptr<DesktopHost> StartDemoHost(const Testing::TempFolder& temp, std::string& error) {
  // Emptied first so that a reason left from an earlier call is not taken for this one; on failure
  // the result is null and the reason is filled in.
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
  // The test sets no store of its own: the add reaches services.store because starting the host
  // has already connected it to Favourites.
  Favourites::AddFavourite(content);
  EXPECT_TRUE(services.store->Load("favourites"));
}

TEST(DesktopHost, GivesNoHostAndTheReasonWhenWhatItNeedsIsUnusable) {
  Testing::TempFolder temp;
  const auto notAPicture = temp.Path() / "wall.png";
  // The name says PNG but the content is plain text, so the file can be read and still fails as a
  // picture.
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
    // Spoils a single option on top of usable ones, so the reason given can be traced to it.
    c.set(options);
    auto host = DesktopHost::Start(options);
    ASSERT_FALSE(host);
    EXPECT_NE(host.error().find(c.reason), std::string::npos) << host.error();
  }
}

TEST(DesktopHost, WarnsOnceWhenTheAccountWouldTravelUnencrypted) {
  // Serves as the account's password and also appears inside one of the addresses, so one search
  // of the log covers both ways it could get there.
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
    // Set up before the host, which lives in the inner block, so that lines from its start and
    // from its shutdown are both caught.
    Platform::LogCapture log;
    {
      HostOptions options;
      options.shop = c.shop;
      options.dataDir = temp.Path();
      options.logLevel = Platform::LogLevel::Error;
      auto host = DesktopHost::Start(options);
      EXPECT_TRUE(host) << host.error();
    }
    // Cleared after each case, or the one without an account would inherit the last.
    unsetenv("PELMORA_SHOP_USER");
    unsetenv("PELMORA_SHOP_PASSWORD");
    std::size_t warnings = 0;
    for (const auto& line : log.Texts(Platform::LogLevel::Warning))
      warnings += line.find("not https") != std::string::npos;
    EXPECT_EQ(warnings, c.warnings);
    for (const auto& line : log.Texts()) EXPECT_EQ(line.find(kSecret), std::string::npos) << line;
  }
}

// Favourites saved from the demo shop keep its picture addresses: the next run must serve them at
// the same address, so the shop listens on the settings' port, or on a free one, with a warning,
// when another program holds that.
TEST(DesktopHost, TheDemoShopKeepsItsPortAcrossRunsAndTakesAFreeOneWithAWarningWhenItIsTaken) {
  Testing::TempFolder temp;
  // A port that was free a moment ago, in a copy of the shipped settings.
  int port = 0;
  {
    // Starts a shop just to learn a free port; the end of the block stops it and releases the
    // port.
    Demo::DemoShop probe;
    ASSERT_TRUE(probe.Start()) << probe.Error();
    port = probe.Port();
  }
  std::ifstream shipped(Settings::DefaultFile());
  auto settings = nlohmann::json::parse(shipped);
  // The port is the one setting changed, so the rest of the file stays as shipped.
  settings["demoShopPort"] = port;
  const auto file = temp.Path() / "settings.json";
  std::ofstream(file) << settings.dump();
  const std::string address = "http://127.0.0.1:" + std::to_string(port);

  // The tests run side by side on free ports; this one asks for the settings' port.
  const char* inherited = std::getenv("PELMORA_DEMO_SHOP_PORT");
  // Copied into a string because the pointer from getenv may no longer be valid once the
  // environment is changed.
  const std::optional<std::string> saved = inherited ? std::optional<std::string>(inherited) : std::nullopt;
  unsetenv("PELMORA_DEMO_SHOP_PORT");
  Platform::LogCapture log;
  auto start = [&]() -> std::unique_ptr<DesktopHost> {
    HostOptions options;
    options.config = file;
    options.dataDir = temp.Path();
    options.logLevel = Platform::LogLevel::Error;
    auto host = DesktopHost::Start(options);
    EXPECT_TRUE(host) << host.error();
    return host ? std::move(*host) : nullptr;
  };
  // Each host is destroyed at the end of its pass, which frees the port for the next. Both runs
  // must therefore get the same address, and without a warning.
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    auto host = start();
    ASSERT_TRUE(host);
    EXPECT_EQ(host->Config().shop, address);
  }
  EXPECT_TRUE(log.Texts(Platform::LogLevel::Warning).empty());

  // Stays alive to the end of the test and so holds the port that the second host would like to
  // have.
  auto first = start();
  auto second = start();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->Config().shop, address);
  EXPECT_NE(second->Config().shop, address);
  EXPECT_TRUE(second->EmbeddedShop()->Running());
  const auto warnings = log.Texts(Platform::LogLevel::Warning);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("port " + std::to_string(port) + " is taken"), std::string::npos) << warnings[0];
  second.reset();

  // PELMORA_DEMO_SHOP_PORT wins over the settings, and must be a port.
  setenv("PELMORA_DEMO_SHOP_PORT", "0", 1);
  // Port 0 leaves the choice to the system, so this host starts although the first still holds the
  // port from the settings.
  auto freed = start();
  ASSERT_TRUE(freed);
  EXPECT_NE(freed->Config().shop, address);
  setenv("PELMORA_DEMO_SHOP_PORT", "port", 1);
  HostOptions options;
  options.config = file;
  options.dataDir = temp.Path();
  auto refused = DesktopHost::Start(options);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("PELMORA_DEMO_SHOP_PORT must be a number from 0 to 65535"), std::string::npos);
  // Still the one from the second host: asking for any free port never runs into the taken one, so
  // it adds no warning.
  EXPECT_EQ(log.Texts(Platform::LogLevel::Warning).size(), 1u);

  if (saved)
    setenv("PELMORA_DEMO_SHOP_PORT", saved->c_str(), 1);
  else
    unsetenv("PELMORA_DEMO_SHOP_PORT");
}

TEST(DesktopHost, StepsUntilDoneAndStopsWhenTheAppQuitsOrTheTimeRunsOut) {
  Testing::TempFolder temp;
  std::string error;
  auto host = StartDemoHost(temp, error);
  ASSERT_TRUE(host) << error;
  Platform::Engine& engine = host->GetEngine();

  // Frames are counted from here, as the number need not be zero once the host has started.
  const auto start = engine.FrameNumber();
  int told = 0;
  // The 600 seconds are far more than three frames need, so the run has to end through the
  // condition and not through the clock.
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
  // One frame is run even with no time left, so the clock does not stop a run before its first
  // step.
  EXPECT_EQ(engine.FrameNumber() - before, 1u);

  // A quit ends the wait at once, however long it may still run.
  EXPECT_EQ(Host::Run(
                engine,
                [&] {
                  // Quits from inside the condition and then answers not done, so neither the
                  // condition nor the distant time limit can be what ends the run.
                  engine.Quit();
                  return false;
                },
                Pacing::RealTime, 600),
            RunEnd::Quit);
}

}  // namespace
}  // namespace Pelmora::Host
