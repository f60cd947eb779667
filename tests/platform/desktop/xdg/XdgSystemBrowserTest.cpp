#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/desktop/xdg/XdgSystemBrowser.h"
#include "support/TempFolder.h"

namespace Pelmora::Platform::Desktop {
namespace {

std::string ReadWhenWritten(const std::filesystem::path& file) {
  // The opener runs on its own, after Open has returned: wait for what it writes.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!text.empty() && text.back() == '\n') return text.substr(0, text.size() - 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return "(nothing written)";
}

TEST(XdgSystemBrowser, TheOpenerGetsTheAddressAsItStandsAndNoShellReadsIt) {
  Testing::TempFolder temp;
  const auto written = temp.Path() / "opened.txt";
  const auto planted = temp.Path() / "planted";
  // An opener that writes its last argument down, and a line break after it once done.
  XdgSystemBrowser browser({"/bin/sh", "-c", "printf '%s\\n' \"$1\" > '" + written.string() + "'", "opener"});
  const std::string url =
      "https://shop.example/?a=1&b='x'$(touch " + planted.string() + ");`touch " + planted.string() + "` \"q\"";
  browser.Open(url);
  EXPECT_EQ(ReadWhenWritten(written), url);
  EXPECT_FALSE(std::filesystem::exists(planted));
  EXPECT_EQ(browser.Opened(), std::vector<std::string>{url});
}

TEST(XdgSystemBrowser, WithoutAnOpenerItOnlyRecords) {
  XdgSystemBrowser browser;
  browser.Open("https://a.example/");
  browser.Open("https://b.example/");
  EXPECT_EQ(browser.Opened(), (std::vector<std::string>{"https://a.example/", "https://b.example/"}));
}

}  // namespace
}  // namespace Pelmora::Platform::Desktop
