/*
 * Drives a WebKit view against a small web server of the test and checks what the view raises,
 * what reaches the server and what lands on the disk. A fixture opens the view, writes down the
 * address of each page start and page finish, and stops pages under `/ar/` as they start. Loading
 * goes on while the engine runs frames, so a test asks for something, runs frames until a recorded
 * list or an answer changes, and then compares. The download tests add a folder set-up that must
 * be in place before the view is opened.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/core/Log.h"
#include "platform/desktop/webkit/WebKitViews.h"
#include "platform/scene/Engine.h"
#include "support/HostileInputRow.h"
#include "support/PngFile.h"
#include "support/RealTime.h"
#include "support/TempFolder.h"
#include "support/WebPages.h"

namespace Pelmora::Platform::Desktop {
namespace {

class WebKitViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PELMORA_DISPLAY_OR_SKIP();
    // The factory gets the engine's frame hook, which is why each wait below runs frames instead
    // of sleeping.
    auto opened = WebKitViewFactory::Open(engine.OnBeforeFrame);
    // A fatal failure in SetUp keeps the test body from running, so no test meets a null `view`.
    ASSERT_TRUE(opened) << opened.error();
    factory = std::move(*opened);
    view = factory->Create();
    started = view->OnPageStarted.Subscribe([this](WebView& v, const std::string& url) {
      // Recorded before the stop, so `starts` also holds the pages that never load.
      starts.push_back(url);
      if (url.starts_with(site.Url("/ar/"))) v.Stop();
    });
    finished = view->OnPageFinished.Subscribe([this](WebView&, const std::string& url) { pages.push_back(url); });
  }

  // `count` is the number of finishes since the test began, not since the last call: a test that
  // has loaded two pages asks for 3 next. Waiting for Loading() to turn false as well keeps a test
  // from acting on a page still busy.
  bool LoadedPages(std::size_t count) {
    return Testing::RunFramesUntil(engine, [&] { return pages.size() >= count && !view->Loading(); });
  }

  // Members are destroyed from the last to the first: the connections go before the view, the view
  // before its factory, and the engine last.
  Engine engine;
  Testing::WebPages site;
  std::shared_ptr<WebKitViewFactory> factory;
  std::shared_ptr<WebView> view;
  ScopedConnection started, finished;
  std::vector<std::string> starts, pages;
};

TEST_F(WebKitViewTest, PagesCarryTheAgentAndCaughtLinksNeverReachTheServer) {
  view->SetUserAgent(view->UserAgent() + " PELMORA");
  // The port is matched as any run of digits, so the pattern holds whatever port the site listens
  // on.
  view->CatchLinks("http:\\/\\/127\\.0\\.0\\.1:[0-9]+\\/ar\\/");
  view->Load(site.Url("/"));
  ASSERT_TRUE(LoadedPages(1));
  EXPECT_EQ(starts, std::vector<std::string>{site.Url("/")});
  EXPECT_EQ(pages, std::vector<std::string>{site.Url("/")});
  EXPECT_TRUE(site.LastAgent().ends_with(" PELMORA")) << site.LastAgent();

  // A click on the caught link: raised as a page start, stopped there, never requested.
  std::optional<bool> clicked;
  view->ClickLink("See it on your wall", [&](bool found) { clicked = found; });
  // A stopped page does not finish, so the wait is on `starts`; waiting on `pages` would run out.
  ASSERT_TRUE(Testing::RunFramesUntil(engine, [&] { return starts.size() == 2; }));
  // An empty optional is unequal to true, so this also fails if the click was never answered.
  EXPECT_EQ(clicked, true);
  EXPECT_EQ(starts[1], site.Url("/ar/?id=7&height=50&width=70"));
  // The page itself navigating to such an address is stopped in the policy decision.
  view->Navigate(site.Url("/ar/?id=8"));
  ASSERT_TRUE(Testing::RunFramesUntil(engine, [&] { return starts.size() == 3; }));
  // A later page that does load shows that the engine had time to send anything it was going to.
  view->ClickLink("Second page", [](bool) {});
  ASSERT_TRUE(LoadedPages(2));
  EXPECT_FALSE(site.Saw("/ar/")) << "the server saw an AR address";
  EXPECT_EQ(view->Url(), site.Url("/second"));

  std::optional<bool> missing;
  view->ClickLink("No such link", [&](bool found) { missing = found; });
  // The optional tells "not answered yet" from "answered: not found"; a plain bool would start out
  // looking like the expected answer.
  ASSERT_TRUE(Testing::RunFramesUntil(engine, [&] { return missing.has_value(); }));
  EXPECT_FALSE(*missing);
}

TEST_F(WebKitViewTest, BackAndForwardFollowTheHistory) {
  view->Load(site.Url("/"));
  ASSERT_TRUE(LoadedPages(1));
  EXPECT_FALSE(view->CanGoBack());
  view->ClickLink("Second page", [](bool) {});
  ASSERT_TRUE(LoadedPages(2));
  EXPECT_TRUE(view->CanGoBack());
  EXPECT_FALSE(view->CanGoForward());

  view->GoBack();
  // Going back finishes a page like any load, so the running total goes to 3 here and to 4 after
  // going forward.
  ASSERT_TRUE(LoadedPages(3));
  EXPECT_EQ(pages.back(), site.Url("/"));
  EXPECT_TRUE(view->CanGoForward());
  view->GoForward();
  ASSERT_TRUE(LoadedPages(4));
  EXPECT_EQ(pages.back(), site.Url("/second"));
  EXPECT_EQ(starts, (std::vector<std::string>{site.Url("/"), site.Url("/second"), site.Url("/"), site.Url("/second")}))
      << "every navigation is raised, going back and forward too";
}

TEST_F(WebKitViewTest, ThePagesCloseRequestIsAskedAndCanBeRefused) {
  int asked = 0;
  bool answer = false;
  auto close = view->OnShouldClose.Subscribe([&](WebView&, bool& close) {
    ++asked;
    // The handler answers through the reference: false leaves the view visible, true hides it.
    close = answer;
  });
  // Not the first page of the history, where engines let scripts close a window of their own.
  view->Load(site.Url("/"));
  ASSERT_TRUE(LoadedPages(1));
  view->Navigate(site.Url("/close"));
  ASSERT_TRUE(Testing::RunFramesUntil(engine, [&] { return asked == 1; }));
  EXPECT_TRUE(view->Visible());

  answer = true;
  view->Navigate(site.Url("/close?again"));
  ASSERT_TRUE(Testing::RunFramesUntil(engine, [&] { return asked == 2; }));
  EXPECT_FALSE(view->Visible());
}

TEST_F(WebKitViewTest, ASnapshotIsAPngOfTheView) {
  Testing::TempFolder folder;
  view->Load(site.Url("/second"));
  ASSERT_TRUE(LoadedPages(1));
  // Two layers: the optional says whether the callback has run, the Result inside whether the
  // picture was written. They are checked apart, so a timeout and a write error fail on different
  // lines.
  std::optional<Result<void>> outcome;
  view->Snapshot(folder.Path() / "page.png", [&](Result<void> written) { outcome = std::move(written); });
  ASSERT_TRUE(Testing::RunFramesUntil(engine, [&] { return outcome.has_value(); }));
  ASSERT_TRUE(*outcome) << outcome->error();
  const auto image = Testing::ReadPng(folder.Path() / "page.png");
  ASSERT_TRUE(image);
  // Lower bounds only: they rule out an empty or tiny picture without fixing the window size.
  EXPECT_GT(image->width, 100);
  EXPECT_GT(image->height, 100);
}

// The engine's download folder moved into a folder of the test before GTK starts, so that a
// download let through would land where the test looks, not in the real home.
class WebKitViewDownloadTest : public WebKitViewTest {
 protected:
  // This has to happen in the constructor: SetUp of the base opens the factory, and GLib keeps the
  // user folders once it has read them.
  WebKitViewDownloadTest() {
    std::filesystem::create_directories(folder.Path() / "config");
    std::filesystem::create_directories(downloads);
    // The stream is a temporary, so the file is flushed and closed by the end of this statement,
    // before anything can read it.
    std::ofstream(folder.Path() / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << downloads.string() << "\"\n";
    setenv("XDG_CONFIG_HOME", (folder.Path() / "config").c_str(), 1);
  }

  Testing::TempFolder folder;
  // Built from `folder`, which must therefore stay declared above it.
  std::filesystem::path downloads = folder.Path() / "Downloads";
  LogCapture log;
};

TEST_F(WebKitViewDownloadTest, DownloadsAreRefusedLoggedAndNeverWritten) {
  std::vector<std::string> refused;
  auto download = view->OnDownloadRefused.Subscribe([&](WebView&, const std::string& url) { refused.push_back(url); });
  view->Load(site.Url("/downloads"));
  ASSERT_TRUE(LoadedPages(1));
  const std::pair<const char*, const char*> links[] = {{"Save the script", "/evil.sh"}, {"Open the blob", "/blob"}};
  for (const auto& [text, path] : links) {
    // The link must be found, or the test would pass without any download having been asked for.
    view->ClickLink(text, [](bool found) { EXPECT_TRUE(found); });
    // Until it is refused, or a download let through shows on the disk.
    Testing::RunFramesUntil(engine, [&] { return !refused.empty() || !std::filesystem::is_empty(downloads); });
    // `refused` is emptied after each link, so this demands exactly one refusal per link, with its
    // full address.
    EXPECT_EQ(refused, std::vector<std::string>{site.Url(path)});
    EXPECT_TRUE(log.Contains("Download refused: " + site.Url(path))) << text;
    refused.clear();
  }
  // Time for a download that was let through to reach the disk.
  engine.RunFrames(30);
  // The test's own folder, the one GLib reports and the home folder are all searched, in case the
  // redirection did not take hold. The `.wkdownload` names are those WebKit uses while a download
  // is under way.
  const std::filesystem::path folders[] = {downloads, g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD),
                                           g_get_home_dir()};
  for (const auto& where : folders)
    for (const char* name : {"evil.sh", "blob", "evil.sh.wkdownload", "blob.wkdownload"})
      EXPECT_FALSE(std::filesystem::exists(where / name)) << (where / name);
  EXPECT_TRUE(std::filesystem::is_empty(downloads));
  EXPECT_EQ(view->Url(), site.Url("/downloads"));
  Testing::HostileInputRow(4, "a page link with `download`, or an answer the engine would save",
                           "refused before a destination is chosen, with a log line; nothing is written");
}

}  // namespace
}  // namespace Pelmora::Platform::Desktop
