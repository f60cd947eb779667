#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ar/ARController.h"
#include "links/BrowserController.h"
#include "messages/Dict.h"
#include "platform/desktop/webkit/WebKitViews.h"
#include "platform/services/Toast.h"
#include "support/HostileInputRow.h"
#include "support/RealTime.h"
#include "support/WebPages.h"

namespace Pelmora {
namespace {

using Platform::Button;

// The test site's AR addresses, matched from the start as the default pattern is.
constexpr const char* kTestPattern = "http:\\/\\/127\\.0\\.0\\.1:[0-9]+\\/ar\\/";

struct BrowserControllerTest : Testing::AppTest {
  BrowserControllerTest() {
    engine.Catalogue().Add("Start", [](Platform::Scene& scene) {
      Testing::BuildAppScene(scene, {true, [](AppController& c) {
                                       c.browserScene = "Browser";
                                       c.contentScene = "Content";
                                     }});
    });
    engine.Catalogue().Add("Browser", [this](Platform::Scene& scene) {
      auto& app = Testing::BuildAppScene(scene);
      auto& root = scene.CreateRoot("Browser");
      auto& links = root.AddComponent<LinkController>();
      links.appController = &app;
      auto& browser = root.AddComponent<BrowserController>();
      browser.appController = &app;
      browser.linkController = &links;
      browser.webView = &root.AddChild("WebView").AddComponent<Platform::WebViewObject>();
      browser.backButton = &root.AddChild("BackButton").AddComponent<Button>();
      browser.forwardButton = &root.AddChild("ForwardButton").AddComponent<Button>();
      // The test site's AR links are on the loopback server, so that a request would show.
      browser.arUrlPattern = kTestPattern;
      browser.keepGlobalState = keepGlobalState;
    });
    engine.Catalogue().Add("Content", [](Platform::Scene& scene) { Testing::BuildAppScene(scene); });
  }

  void SetUp() override {
    PELMORA_DISPLAY_OR_SKIP();
    auto views = Platform::Desktop::WebKitViewFactory::Open(engine.OnBeforeFrame);
    ASSERT_TRUE(views) << views.error();
    engine.GetServices().webViews = std::move(*views);
    engine.GetServices().toast = toast;
  }

  BrowserController* Browser() { return engine.CurrentScene()->FindComponent<BrowserController>(); }
  Platform::WebView& View() { return *Browser()->webView->View(); }
  Button& ButtonNamed(const char* name) {
    return *engine.CurrentScene()->FindRoot("Browser")->FindChild(name)->GetComponent<Button>();
  }
  // Runs frames until the browser shows `path` of the site, loaded.
  bool Shows(const std::string& path) {
    return Testing::RunFramesUntil(engine, [&] {
      return engine.CurrentSceneName() == "Browser" && View().Url() == site.Url(path) && !View().Loading();
    });
  }
  void Click(const std::string& text) {
    View().ClickLink(text, [text](bool found) { EXPECT_TRUE(found) << text; });
  }
  void OpenBrowserOn(const std::string& path) {
    engine.LoadScene("Start");
    engine.Step();
    engine.CurrentScene()->FindComponent<AppController>()->LoadWebPageInApp(site.Url(path));
  }

  Testing::WebPages site;
  bool keepGlobalState = true;
  std::shared_ptr<Platform::RecordingToast> toast = std::make_shared<Platform::RecordingToast>();
};

TEST_F(BrowserControllerTest, AnARLinkOnAPageIsNeverRequestedAndOpensTheArtwork) {
  OpenBrowserOn("/");
  ASSERT_TRUE(Shows("/"));
  EXPECT_TRUE(site.LastAgent().ends_with(" PELMORA")) << site.LastAgent();
  EXPECT_TRUE(log.Contains("WebView UserAgent: " + View().UserAgent()));
  EXPECT_TRUE(View().UserAgent().ends_with(" PELMORA"));
  EXPECT_TRUE(log.Contains("Loading WebPage: " + site.Url("/")));

  Click("See it on your wall");
  ASSERT_TRUE(Testing::RunFramesUntil(engine, [&] { return engine.CurrentSceneName() == "Content"; }));
  EXPECT_EQ(ARController::loadID, "7");
  EXPECT_EQ(ARController::loadDimensions, (Platform::Vector3{0.7f, 0.5f, 0}));
  EXPECT_TRUE(log.Contains("Loading AR URL: " + site.Url("/ar/?id=7&height=50&width=70")));
  EXPECT_EQ(BrowserController::Url, site.Url("/")) << "an AR address is never remembered";
  engine.RunFrames(30);
  EXPECT_FALSE(site.Saw("/ar/"));
}

TEST_F(BrowserControllerTest, TheLastOrdinaryPageIsReopenedAndTheButtonsFollowTheHistory) {
  OpenBrowserOn("/");
  ASSERT_TRUE(Shows("/"));
  EXPECT_FALSE(ButtonNamed("BackButton").interactable);
  Click("Second page");
  ASSERT_TRUE(Shows("/second"));
  EXPECT_EQ(BrowserController::Url, site.Url("/second"));
  EXPECT_TRUE(log.Contains("Global url: " + site.Url("/second")));
  // The states are read as a page starts, before the engine adds it to the history: /second
  // started with nothing behind it yet.
  EXPECT_FALSE(ButtonNamed("BackButton").interactable);
  Click("Home");
  ASSERT_TRUE(Shows("/"));
  EXPECT_TRUE(ButtonNamed("BackButton").interactable);
  EXPECT_FALSE(ButtonNamed("ForwardButton").interactable);

  ButtonNamed("BackButton").Tap();
  ASSERT_TRUE(Shows("/second"));
  ButtonNamed("BackButton").Tap();
  ASSERT_TRUE(Shows("/"));
  EXPECT_TRUE(ButtonNamed("ForwardButton").interactable);
  ButtonNamed("ForwardButton").Tap();
  ASSERT_TRUE(Shows("/second"));

  // Away to the artwork and back: the browser opens the remembered page.
  engine.CurrentScene()->FindComponent<LinkController>()->HandleLink(std::string("https://ar.x/?id=9"));
  ASSERT_TRUE(Testing::RunFramesUntil(engine, [&] { return engine.CurrentSceneName() == "Content"; }));
  engine.CurrentScene()->FindComponent<AppController>()->Back();
  ASSERT_TRUE(Shows("/second"));
}

TEST_F(BrowserControllerTest, WithoutKeepingStateBrowsingLeavesTheAddressAlone) {
  keepGlobalState = false;
  OpenBrowserOn("/");
  ASSERT_TRUE(Shows("/"));
  Click("Second page");
  ASSERT_TRUE(Shows("/second"));
  EXPECT_EQ(BrowserController::Url, site.Url("/"));
  EXPECT_FALSE(log.Contains("Global url: "));
}

TEST_F(BrowserControllerTest, ARefusedDownloadIsToldToTheVisitorInTheirLanguage) {
  for (const auto language : {Language::NL, Language::EN}) {
    // The app's language, as the first scene fixes it for the process.
    AppController::Language = language;
    Dict::CurrentLanguage = language;
    toast->notices.clear();
    OpenBrowserOn("/downloads");
    ASSERT_TRUE(Shows("/downloads"));
    Click("Save the script");
    ASSERT_TRUE(Testing::RunFramesUntil(engine, [&] { return !toast->notices.empty(); }));
    EXPECT_EQ(toast->notices,
              std::vector<std::string>{Dict::GetHumanReadable(Dict::Message::DOWNLOAD_REFUSED, language)});
    EXPECT_TRUE(log.Contains("Download refused: " + site.Url("/evil.sh")));
  }
  EXPECT_NE(Dict::GetHumanReadable(Dict::Message::DOWNLOAD_REFUSED, Language::NL),
            Dict::GetHumanReadable(Dict::Message::DOWNLOAD_REFUSED, Language::EN));
  Testing::HostileInputRow(4, "a download a page starts", "a notice in the visitor's language");
}

TEST_F(BrowserControllerTest, ThePagesCloseRequestGoesBackInsteadOfClosing) {
  OpenBrowserOn("/");
  ASSERT_TRUE(Shows("/"));
  View().Navigate(site.Url("/close"));
  ASSERT_TRUE(Testing::RunFramesUntil(engine, [&] { return engine.CurrentSceneName() == "Start"; }));
  EXPECT_TRUE(log.Contains("Navigating Back"));
}

TEST(BrowserControllerPatternTest, TheDefaultPatternMarksARLinks) {
  const BrowserController browser;
  EXPECT_EQ(browser.arUrlPattern.size(), 13u);
  const std::pair<const char*, bool> cases[] = {
      {"https://ar.shop.example/?id=1", true}, {"https://art.shop.example/", true},  // the final "." is a wildcard
      {"http://ar.shop.example/?id=1", false}, {"HTTPS://AR.shop.example/?id=1", false},
      {"https://shop.example/ar/", false},
  };
  for (const auto& [url, ar] : cases) EXPECT_EQ(browser.IsARUrl(url), ar) << url;
}

// Only an address that begins with the pattern is an AR link: one carried inside another
// address would have that other page's query asked of the shop.
TEST(BrowserControllerPatternTest, OnlyAnAddressThatBeginsWithThePatternIsAnARLink) {
  const BrowserController browser;
  const std::pair<const char*, bool> cases[] = {
      {"https://shop.example/go?to=https://ar.shop.example/?id=1", false},
      {"data:text/html,https://ar.x/?id=1202", false},
      {"file:///etc/passwd?https://ar.x/", false},
      {"http://other/share?u=https://ar.x/&id=1202", false},
      {"javascript:'https://ar.x/?id=1202'", false},
      {" https://ar.x/?id=1202", false},
      {"https://other.example/#https://ar.x/?id=1202", false},
      {"https://user:pw@other.example/?u=https://ar.x/", false},
      {"https://ar.x/?id=1202", true},
      {"https://user:pw@ar.x/?id=1202", true},
  };
  for (const auto& [url, ar] : cases) EXPECT_EQ(browser.IsARUrl(url), ar) << url;
  Testing::HostileInputRow(6, "`data:`, `file:` or another page's address carrying an AR address in its query",
                           "not an AR link: nothing is asked of the shop");
}

TEST_F(BrowserControllerTest, AnARAddressInsideAnotherLinksQueryIsAnOrdinaryPage) {
  OpenBrowserOn("/");
  ASSERT_TRUE(Shows("/"));
  Click("Shared page");
  ASSERT_TRUE(Shows(Testing::WebPages::kSharedPath));
  EXPECT_EQ(ARController::loadID, std::nullopt);
  EXPECT_FALSE(log.Contains("Loading AR URL: "));
}

// A user name and password before the host are dropped first: the link is judged by its host.
TEST(BrowserControllerPatternTest, ALinkIsJudgedByItsHostWhateverUserinfoComesBefore) {
  const BrowserController browser;
  const std::pair<const char*, bool> cases[] = {
      {"https://user:pw@ar.shop.example/?id=1", true}, {"https://user@ar.shop.example/?id=1", true},
      {"https://a@b:pw@ar.shop.example/", true},       {"https://@ar.shop.example/", true},
      {"https://ar.user@shop.example/", false},        {"https://user:pw@shop.example/ar.html", false},
      {"http://user:pw@ar.shop.example/", false},
  };
  for (const auto& [url, ar] : cases) EXPECT_EQ(browser.IsARUrl(url), ar) << url;
  Testing::HostileInputRow(16, "an AR link with a user name and password before its host",
                           "judged by its host and opened as an AR link");
}

}  // namespace
}  // namespace Pelmora
