#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/gtk/EnsureGtk.h"
#include "support/Loopback.h"

// Pages on a loopback server for the web view tests, with a log of what reached it.
namespace Pelmora::Testing {

class WebPages {
 public:
  // A page of the site whose query carries an AR address of the site, not at its start.
  static constexpr const char* kSharedPath = "/shared?u=http://127.0.0.1:1/ar/?id=9";

  // `/` links to `/second` and to `/ar/?id=7` (an address the tests catch as an AR link);
  // `/close` closes its window from a script; `/downloads` links to a script to save and to
  // a body no page view can show.
  WebPages() {
    Page("/",
         "<a href=\"/second\">Second page</a> <a id=\"ar\" href=\"/ar/?id=7&height=50&width=70\">See it on your "
         "wall</a> <a href=\"" +
             std::string(kSharedPath) + "\">Shared page</a>");
    Page("/second", "<p>The second page</p><a href=\"/\">Home</a>");
    Page("/shared", "<p>A page that carries an AR address in its query</p>");
    Page("/close", "<button onclick=\"window.close()\">Close</button><script>window.close()</script>");
    Page("/ar/", "<p>Never to be seen</p>");
    Page("/downloads",
         "<a download=\"evil.sh\" href=\"/evil.sh\">Save the script</a> <a href=\"/blob\">Open the blob</a>");
    // 20 MB, as a page would offer to save on the visitor's machine.
    server.server.Get("/evil.sh", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(std::string(20 << 20, '#'), "application/x-sh");
    });
    // A body the view cannot show, which the engine would otherwise save.
    server.server.Get("/blob", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(std::string(1 << 20, '\0'), "application/octet-stream");
    });
    // The page's own redirects to an AR link: its server's, and its script's after it showed.
    Redirect("/go", "/ar/?id=7&height=50&width=70");
    Page("/script-go",
         "<p>On to the artwork</p><script>setTimeout(() => { location.href = '/ar/?id=8'; }, 300)</script>");
    Redirect("/moved", "/second");
    Page("/push", "<a href=\"#\" onclick=\"history.pushState({}, '', '/pushed'); return false\">Push a state</a>");
    // Frames of every kind the page's address must never become.
    Page("/framed",
         "<p>Framed</p><iframe src=\"/advert\"></iframe><iframe srcdoc=\"<p>inline</p>\"></iframe>"
         "<iframe src=\"about:blank\"></iframe>");
    Page("/advert", "<p>An advertisement</p>");
    // Seen as localhost, frames of another host than the AR links': a hidden sandboxed one whose
    // address is an AR link, and one that goes to an AR link by itself after 300 ms. The page's
    // script tries to post an AR link as the app's click catcher would.
    Page("/hostile", [this] {
      return "<p>Hostile</p><iframe hidden sandbox src=\"" + Url("/ar/?id=5") + "\"></iframe><iframe src=\"" +
             Url("/self-going", "localhost") +
             "\"></iframe><script>try { window.webkit.messageHandlers.pelmora.postMessage('" + Url("/ar/?id=4") +
             "'); } catch (e) {}</script>";
    });
    Page("/self-going",
         [this] { return "<script>setTimeout(() => { location.href = '" + Url("/ar/?id=6") + "'; }, 300)</script>"; });
    // Half a second before it answers, so that its load can be watched.
    Page("/slow", [] {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      return std::string("<p>Slow</p>");
    });
    server.server.set_logger([this](const httplib::Request& request, const httplib::Response&) {
      std::lock_guard lock(mutex_);
      paths_.push_back(request.path + (request.params.empty() ? "" : "?…"));
      agents_.push_back(request.get_header_value("User-Agent"));
    });
    server.Start();
  }
  ~WebPages() { server.Stop(); }

  std::string Url(const std::string& path) const { return server.Url(path); }
  std::string Url(const std::string& path, const std::string& host) const {
    std::string url = server.Url(path);
    return url.replace(url.find("127.0.0.1"), 9, host);
  }
  int Requests(const std::string& path) {
    int count = 0;
    for (const auto& p : Paths()) count += p == path;
    return count;
  }

  std::vector<std::string> Paths() {
    std::lock_guard lock(mutex_);
    return paths_;
  }
  std::string LastAgent() {
    std::lock_guard lock(mutex_);
    return agents_.empty() ? std::string() : agents_.back();
  }
  bool Saw(const std::string& path) {
    for (const auto& p : Paths())
      if (p.rfind(path, 0) == 0) return true;
    return false;
  }

  LoopbackServer server;

 private:
  void Page(const std::string& path, const std::string& body) {
    Page(path, [body] { return body; });
  }
  void Page(const std::string& path, std::function<std::string()> body) {
    server.server.Get(path, [body](const httplib::Request&, httplib::Response& response) {
      response.set_content("<!doctype html><html><body>" + body() + "</body></html>", "text/html");
    });
  }
  void Redirect(const std::string& path, const std::string& to) {
    server.server.Get(path, [to](const httplib::Request&, httplib::Response& response) { response.set_redirect(to); });
  }

  std::mutex mutex_;
  std::vector<std::string> paths_;
  std::vector<std::string> agents_;
};

}  // namespace Pelmora::Testing

// Skips the test when there is no display for the web engine (run it under xvfb-run -a).
#define PELMORA_DISPLAY_OR_SKIP()                                               \
  if (const auto display = ::Pelmora::Platform::Desktop::EnsureGtk(); !display) \
  GTEST_SKIP() << "the web view needs a display: " << display.error()
