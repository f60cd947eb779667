#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/screens/ScreenConfig.h"
#include "platform/core/MainThreadQueue.h"
#include "platform/scene/Engine.h"
#include "platform/services/Http.h"
#include "platform/services/KeyValueStore.h"

// What the scene tests ask of the host they run on, so that one test source runs on both: the
// desktop's (libcurl, a SQLite file, the demo shop on 127.0.0.1; DesktopTestHost.cpp) or a
// browser page's (the page's fetch, a store in memory, the demo shop that served the page;
// web/WebTestHost.cpp). The build links one of the two.
namespace Pelmora::Testing {

std::shared_ptr<Platform::HttpClient> TestHttpClient(Platform::MainThreadQueue& queue);

// The save system kept in `folder`: opened again over the same folder, it holds what was saved.
std::shared_ptr<Platform::KeyValueStore> TestStore(const std::filesystem::path& folder);

// The demo shop with its catalogue, behind its account.
class TestShop {
 public:
  TestShop();
  ~TestShop();
  TestShop(const TestShop&) = delete;
  TestShop& operator=(const TestShop&) = delete;

  // False, with Error() saying why, when the shop cannot be reached.
  bool Start();
  const std::string& Error() const;
  std::string BaseUrl() const;
  const ShopAccount& Account() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A server of small pictures for the favourites' previews: /previews/N.png is an N x 30 PNG of
// the four quadrants (PictureFiles.h), /previews/slow-N.png the same once the gate is opened; any
// other address is not found. A held request waits at most 10 s.
class PreviewServer {
 public:
  PreviewServer();
  ~PreviewServer();  // opens the gate and stops
  PreviewServer(const PreviewServer&) = delete;
  PreviewServer& operator=(const PreviewServer&) = delete;

  void Start();
  void Stop();
  std::string Url(const std::string& path) const;
  // Whether `count` requests for slow pictures have reached the gate, waiting up to 10 s.
  bool WaitForArrival(int count = 1);
  void OpenGate();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Runs frames until `done` holds. What is awaited is real (sockets, worker threads, the
// browser's fetch), so the bound is wall time rather than a number of frames. In a page each
// frame gives the browser its turn, so that its answers can arrive.
bool StepUntil(Platform::Engine& engine, const std::function<bool()>& done,
               std::chrono::seconds limit = std::chrono::seconds(20));

}  // namespace Pelmora::Testing
