/*
 * Tests the in-app browser with a real WebKit view against a local web server. The fixture
 * registers three scenes: Start opens the browser, Browser holds the view with its buttons and
 * bar, and Content is where an AR link leads. Tests click links or navigate, run frames until the
 * outcome shows, then compare the log, the server's record of requests and the static state in
 * BrowserController and ARController that outlives a scene. The pattern tests at the end need no
 * display and call IsARUrl directly.
 */
#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <atomic>

#include "TestSupport.h"
#include "ar/ARController.h"
#include "links/BrowserController.h"
#include "messages/Dict.h"
#include "platform/desktop/webkit/WebKitViews.h"
#include "platform/services/Toast.h"
#include "support/HostileInputRow.h"
#include "support/RawServer.h"
#include "support/RealTime.h"
#include "support/WebPages.h"

namespace Pelmora {
namespace {

using Platform::Button;

// The test site's AR addresses, matched from the start as the default pattern is.
constexpr const char* kTestPattern = "http:\\/\\/127\\.0\\.0\\.1:[0-9]+\\/ar\\/";

struct BrowserControllerTest : Testing::AppTest {
  // Registers builders, which run when a scene is loaded. A value they read from the fixture must
  // therefore be set before the browser is opened.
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
      auto& progress = root.AddChild("Progress").AddComponent<Platform::Rectangle>();
      progress.screenRect = Platform::Rect{0, 1780, 1080, 10};
      browser.progressBar = &progress;
      // The test site's AR links are on the loopback server, so that a request would show.
      browser.arUrlPattern = kTestPattern;
      // Copied when the scene is built; changing the fixture's field afterwards does not reach a
      // browser that is already there.
      browser.keepGlobalState = keepGlobalState;
    });
    engine.Catalogue().Add("Content", [](Platform::Scene& scene) { Testing::BuildAppScene(scene); });
  }

  // Without a display a web view cannot open, so the tests are skipped then and not failed. The
  // services are put in place before a scene with a browser is built.
  void SetUp() override {
    PELMORA_DISPLAY_OR_SKIP();
    auto views = Platform::Desktop::WebKitViewFactory::Open(engine.OnBeforeFrame);
    ASSERT_TRUE(views) << views.error();
    engine.GetServices().webViews = std::move(*views);
    engine.GetServices().toast = toast;
  }

  // Looked up afresh on each call, because leaving the Browser scene and coming back gives another
  // controller and view. It is null in a scene without a browser.
  BrowserController* Browser() { return engine.CurrentScene()->FindComponent<BrowserController>(); }
  Platform::WebView& View() { return *Browser()->webView->View(); }
  Button& ButtonNamed(const char* name) {
    return *engine.CurrentScene()->FindRoot("Browser")->FindChild(name)->GetComponent<Button>();
  }
  // Runs frames until the browser shows `path` of the site, loaded.
  bool Shows(const std::string& path) {
    // The scene name is tested first: View() goes through Browser(), which finds nothing in
    // another scene. The address must be the final one, so for a redirect pass its target.
    return Testing::RunFramesUntil(engine, [&] {
      return engine.CurrentSceneName() == "Browser" && View().Url() == site.Url(path) && !View().Loading();
    });
  }
  // The answer may come after this function has returned, so the callback keeps its own copy of
  // the text. A link that is not found fails the test from inside the callback.
  void Click(const std::string& text) {
    View().ClickLink(text, [text](bool found) { EXPECT_TRUE(found) << text; });
  }
  void OpenBrowserOn(const std::string& path) { OpenBrowserAt(site.Url(path)); }
  // Goes through Start and its AppController as the app does, which also gives Back a scene to
  // return to. The step lets Start become the current scene before its controller is looked up.
  void OpenBrowserAt(const std::string& url) {
    engine.LoadScene("Start");
    engine.Step();
    engine.CurrentScene()->FindComponent<AppController>()->LoadWebPageInApp(url);
  }
  bool InScene(const std::string& name) {
    return Testing::RunFramesUntil(engine, [&] { return engine.CurrentSceneName() == name; });
  }
  void Back() { engine.CurrentScene()->FindComponent<AppController>()->Back(); }
  // What the page shows as text, read by a script in it.
  std::string PageText() {
    // Empty until the script has answered, so that a page without text, which gives an empty
    // string, is told apart from an answer still to come.
    std::optional<std::string> text;
    auto* widget = static_cast<Platform::Desktop::WebKitView&>(View()).Widget();
    // The call returns at once and the answer arrives through the callback, which writes into the
    // local above. Length -1 means that the script ends at its null character.
    webkit_web_view_evaluate_javascript(
        WEBKIT_WEB_VIEW(widget), "document.body ? document.body.innerText : ''", -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          // A script that failed gives null here, which is passed on as empty text so that the
          // wait below still ends.
          JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
          char* chars = value ? jsc_value_to_string(value) : nullptr;
          *static_cast<std::optional<std::string>*>(data) = chars ? chars : "";
          // Both the string and the value belong to the caller and are released here.
          g_free(chars);
          if (value) g_object_unref(value);
        },
        &text);
    EXPECT_TRUE(Testing::RunFramesUntil(engine, [&] { return text.has_value(); }));
    return text.value_or("");
  }
  Platform::Object& Progress() { return *engine.CurrentScene()->FindRoot("Browser")->FindChild("Progress"); }

  Testing::WebPages site;
  // Set to false by a test before it opens the browser.
  bool keepGlobalState = true;
  // Shared with the engine's services, so a test can read the notices the app has shown.
  std::shared_ptr<Platform::RecordingToast> toast = std::make_shared<Platform::RecordingToast>();
};

TEST_F(BrowserControllerTest, AnARLinkOnAPageIsNeverRequestedAndOpensTheArtwork) {
  OpenBrowserOn("/");
  ASSERT_TRUE(Shows("/"));
  // Read from the request that reached the server; the view's own idea of its agent is checked
  // separately below.
  EXPECT_TRUE(site.LastAgent().ends_with(" PELMORA")) << site.LastAgent();
  EXPECT_TRUE(log.Contains("WebView UserAgent: " + View().UserAgent()));
  EXPECT_TRUE(View().UserAgent().ends_with(" PELMORA"));
  EXPECT_TRUE(log.Contains("Loading WebPage: " + site.Url("/")));

  Click("See it on your wall");
  ASSERT_TRUE(Testing::RunFramesUntil(engine, [&] { return engine.CurrentSceneName() == "Content"; }));
  EXPECT_EQ(ARController::loadID, "7");
  // The link gives height=50 and width=70. They arrive divided by 100 and with the width first:
  // 0.7, 0.5.
  EXPECT_EQ(ARController::loadDimensions, (Platform::Vector3{0.7f, 0.5f, 0}));
  EXPECT_TRUE(log.Contains("Loading AR URL: " + site.Url("/ar/?id=7&height=50&width=70")));
  EXPECT_EQ(BrowserController::Url, site.Url("/")) << "an AR address is never remembered";
  // Gives a late request time to reach the server before its absence is checked.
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
  // Back after one link: the states follow the history once the page has come.
  EXPECT_TRUE(ButtonNamed("BackButton").interactable);
  // The history is now /, /second, / with the last entry current, so there is a way back but none
  // forward.
  Click("Home");
  ASSERT_TRUE(Shows("/"));
  EXPECT_TRUE(ButtonNamed("BackButton").interactable);
  EXPECT_FALSE(ButtonNamed("ForwardButton").interactable);

  // Two taps back walk from the third entry over /second to the first; one tap forward then lands
  // on /second again, the page that must be remembered.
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

// The address kept for coming back is the page's own once it came: after its redirects, and
// never that of a frame in it (another page, an inline document, an empty one).
TEST_F(BrowserControllerTest, TheRememberedPageIsThePagesOwnAfterItsRedirectsNeverAFramesOne) {
  OpenBrowserOn("/moved");
  ASSERT_TRUE(Shows("/second"));
  EXPECT_EQ(BrowserController::Url, site.Url("/second"));
  // The address asked for first was only a step on the way and must not have been kept even for a
  // moment.
  EXPECT_FALSE(log.Contains("Global url: " + site.Url("/moved")));

  View().Navigate(site.Url("/framed"));
  ASSERT_TRUE(Shows("/framed"));
  // Waits until the frame's own page has been requested, as the checks below would prove nothing
  // if the frame had not loaded yet.
  EXPECT_TRUE(Testing::RunFramesUntil(engine, [&] { return site.Saw("/advert"); }));
  engine.RunFrames(20);
  EXPECT_EQ(BrowserController::Url, site.Url("/framed"));
  for (const std::string& frame : {site.Url("/advert"), std::string("about:srcdoc"), std::string("about:blank")})
    EXPECT_FALSE(log.Contains("Global url: " + frame)) << frame << " was remembered";

  engine.CurrentScene()->FindComponent<LinkController>()->HandleLink(std::string("https://ar.x/?id=9"));
  ASSERT_TRUE(InScene("Content"));
  Back();
  ASSERT_TRUE(Shows("/framed"));
}

TEST_F(BrowserControllerTest, APushedStateIsInTheHistoryAndTheAddress) {
  OpenBrowserOn("/push");
  ASSERT_TRUE(Shows("/push"));
  EXPECT_FALSE(ButtonNamed("BackButton").interactable);
  Click("Push a state");
  // Pushing a state loads no page, so the wait is for the button to follow the history.
  ASSERT_TRUE(Testing::RunFramesUntil(engine, [&] { return ButtonNamed("BackButton").interactable; }));
  EXPECT_EQ(BrowserController::Url, site.Url("/pushed"));
  ButtonNamed("BackButton").Tap();
  ASSERT_TRUE(Shows("/push"));
  EXPECT_TRUE(ButtonNamed("ForwardButton").interactable);
}

// A page that goes to an AR link by itself, by its server's redirect or its script's, opens the
// artwork. Coming back from it, the page does so again: the second time it stays in the browser
// (a loop between the two otherwise, whether the artwork came or failed). A click still opens it.
TEST_F(BrowserControllerTest, APagesOwnRedirectToAnARLinkOpensTheArtworkOnceAndNeverTrapsTheVisitor) {
  // /go is sent on by the server and /script-go by its script. The artworks differ, so the second
  // round cannot pass on the id left by the first.
  const std::pair<const char*, const char*> cases[] = {{"/go", "7"}, {"/script-go", "8"}};
  for (const auto& [page, id] : cases) {
    SCOPED_TRACE(page);
    OpenBrowserOn(page);
    ASSERT_TRUE(InScene("Content"));
    EXPECT_EQ(ARController::loadID, id);
    // Artwork 7's link carries a size and 8's does not; the log line is compared with the whole
    // address.
    const std::string ar =
        site.Url(std::string("/ar/?id=") + id + (id == std::string("7") ? "&height=50&width=70" : ""));
    Back();
    // The log line is the sign that the page has tried again; without waiting for it, still being
    // in the browser could just mean that the page had not come yet.
    ASSERT_TRUE(
        Testing::RunFramesUntil(engine, [&] { return log.Contains("Not opening the AR URL again unasked: " + ar); }));
    engine.RunFrames(30);
    EXPECT_EQ(engine.CurrentSceneName(), "Browser");
  }
  // Artwork 7 was refused above when the page went there by itself. The click below asks for the
  // same artwork and must still get it.
  View().Load(site.Url("/"));
  ASSERT_TRUE(Shows("/"));
  Click("See it on your wall");
  ASSERT_TRUE(InScene("Content"));
  EXPECT_EQ(ARController::loadID, "7");
  EXPECT_FALSE(site.Saw("/ar/"));
}

// Frames of another host never open an artwork, nor reach the AR link: a hidden sandboxed one
// whose address is one, and one that goes there by itself after 300 ms.
TEST_F(BrowserControllerTest, AFramesNavigationToAnARLinkNeverOpensTheArtwork) {
  // Frames' navigations are stopped by the extension in the web process, so the test means nothing
  // unless it is loaded.
  ASSERT_TRUE(Platform::Desktop::WebKitViewFactory::ExtensionLoaded());
  OpenBrowserAt(site.Url("/hostile", "localhost"));
  for (const char* ar : {"/ar/?id=5", "/ar/?id=6"})
    EXPECT_TRUE(Testing::RunFramesUntil(engine, [&] {
      return log.Contains("Not followed, as a frame's navigation: " + site.Url(ar));
    })) << ar;
  // Leaves room for an artwork that would open late, after both refusals have been logged.
  engine.RunFrames(30);
  EXPECT_EQ(engine.CurrentSceneName(), "Browser");
  EXPECT_EQ(ARController::loadID, std::nullopt);
  EXPECT_FALSE(log.Contains("Loading AR URL: "));
  EXPECT_FALSE(site.Saw("/ar/"));
  // Shows that the frame which moves by itself was really loaded, so its refusal above was put to
  // the test.
  EXPECT_TRUE(site.Saw("/self-going"));
  Testing::HostileInputRow(
      5, "a hidden, sandboxed frame of another host whose address is an AR link, or that goes there after 300 ms",
      "only the page's own navigations count: the frame's is stopped in the web process, nothing is asked of the shop");
}

TEST_F(BrowserControllerTest, TheBarShowsTheLoadAndTheReloadKeyLoadsThePageAgain) {
  OpenBrowserOn("/slow");
  ASSERT_TRUE(InScene("Browser"));
  // Catches the page halfway: the bar must show while the load is still going on, which the slow
  // page leaves time for.
  ASSERT_TRUE(Testing::RunFramesUntil(engine, [&] { return Progress().ActiveSelf() && View().Loading(); }));
  const float width = Progress().GetComponent<Platform::Rectangle>()->screenRect->width;
  EXPECT_GT(width, 0);
  // The full bar is 1080 wide, so a width between 0 and that means a load that has begun and not
  // finished.
  EXPECT_LT(width, 1080);
  ASSERT_TRUE(Shows("/slow"));
  // The bar is brought up to date in a frame, so one more is run after the load has ended.
  engine.Step();
  EXPECT_FALSE(Progress().ActiveSelf());
  EXPECT_EQ(site.Requests("/slow"), 1);

  // The key is only queued here and is handled in a later frame. The server's count going from 1
  // to 2 shows that the page was really fetched again.
  engine.GetInput().QueueKeyDown(Platform::Key::Reload);
  ASSERT_TRUE(Testing::RunFramesUntil(engine, [&] { return site.Requests("/slow") == 2; }));
  EXPECT_TRUE(log.Contains("Reloading: " + site.Url("/slow")));
  ASSERT_TRUE(Shows("/slow"));
}

// Not the engine's own line: the app's message in the visitor's language, and a button that
// tries again.
TEST_F(BrowserControllerTest, APageThatCannotLoadShowsTheAppsMessageInTheVisitorsLanguageAndARetry) {
  Testing::RawServer raw;
  // Switched by the test and read in the server's handler, hence atomic.
  std::atomic<bool> up = false;
  raw.On("/flaky", [&up](int fd, const Testing::RawServer::Request&) {
    // While it is down, the connection is reset instead of answered, so the view gets a network
    // failure and not an error page from the server.
    if (up)
      Testing::RawServer::Send(fd, Testing::RawServer::Answer(200, "text/html", "<p>Back up</p>"));
    else
      Testing::RawServer::Reset(fd);
  });
  raw.Start();
  for (const auto language : {Language::NL, Language::EN}) {
    SCOPED_TRACE(LanguageName(language));
    // Both the app and the dictionary hold a language of their own, and the two must agree.
    AppController::Language = language;
    Dict::CurrentLanguage = language;
    // The round before ended with the server up, so it has to go down again for this language.
    up = false;
    OpenBrowserOn("/");
    ASSERT_TRUE(Shows("/"));
    View().Navigate(raw.Url("/flaky"));
    const std::string message = Dict::GetHumanReadable(Dict::Message::PAGE_NOT_LOADED, language);
    const std::string retry = Dict::GetHumanReadable(Dict::Message::RETRY, language);
    ASSERT_TRUE(Testing::RunFramesUntil(engine, [&] {
      return engine.CurrentSceneName() == "Browser" && !View().Loading() && PageText().starts_with(message);
    }));
    // The page holds the message, the address that failed and the retry link, with a blank line
    // between them. Comparing the whole text shows that no line of the engine's own is mixed in.
    EXPECT_EQ(PageText(), message + "\n\n" + raw.Url("/flaky") + "\n\n" + retry);
    const auto lines = log.Texts(Platform::LogLevel::Warning);
    // The reason after the address is worded by the engine, so just the start of the line is
    // compared.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.starts_with("WebPage not loaded: " + raw.Url("/flaky") + ": ");
    }));
    // Still the page opened before the failure.
    EXPECT_EQ(BrowserController::Url, site.Url("/")) << "the message is no page to come back to";

    up = true;
    // The retry text is a link on the message page, so it can be clicked like one on the site.
    Click(retry);
    ASSERT_TRUE(Testing::RunFramesUntil(engine, [&] { return !View().Loading() && PageText() == "Back up"; }));
    EXPECT_EQ(View().Url(), raw.Url("/flaky"));
    // Now that the page has come, its address replaces the one kept from before.
    EXPECT_EQ(BrowserController::Url, raw.Url("/flaky"));
  }
  // Were the two texts equal, the loop above could not tell whether the language is followed.
  EXPECT_NE(Dict::GetHumanReadable(Dict::Message::PAGE_NOT_LOADED, Language::NL),
            Dict::GetHumanReadable(Dict::Message::PAGE_NOT_LOADED, Language::EN));
}

TEST_F(BrowserControllerTest, WithoutKeepingStateBrowsingLeavesTheAddressAlone) {
  // Has to come before the browser is opened, as the scene's builder copies it.
  keepGlobalState = false;
  OpenBrowserOn("/");
  ASSERT_TRUE(Shows("/"));
  Click("Second page");
  ASSERT_TRUE(Shows("/second"));
  // The address with which the browser was opened stays, even though the view has moved on to
  // /second.
  EXPECT_EQ(BrowserController::Url, site.Url("/"));
  EXPECT_FALSE(log.Contains("Global url: "));
}

TEST_F(BrowserControllerTest, ARefusedDownloadIsToldToTheVisitorInTheirLanguage) {
  for (const auto language : {Language::NL, Language::EN}) {
    // The app's language, as the first scene fixes it for the process.
    AppController::Language = language;
    Dict::CurrentLanguage = language;
    // The same toast serves both rounds; a notice left from the first would end the wait below too
    // early.
    toast->notices.clear();
    OpenBrowserOn("/downloads");
    ASSERT_TRUE(Shows("/downloads"));
    Click("Save the script");
    ASSERT_TRUE(Testing::RunFramesUntil(engine, [&] { return !toast->notices.empty(); }));
    // The whole list is compared, so a second notice for the same download would fail too.
    EXPECT_EQ(toast->notices,
              std::vector<std::string>{Dict::GetHumanReadable(Dict::Message::DOWNLOAD_REFUSED, language)});
    EXPECT_TRUE(log.Contains("Download refused: " + site.Url("/evil.sh")));
  }
  // With equal texts the loop would pass whichever language was used.
  EXPECT_NE(Dict::GetHumanReadable(Dict::Message::DOWNLOAD_REFUSED, Language::NL),
            Dict::GetHumanReadable(Dict::Message::DOWNLOAD_REFUSED, Language::EN));
  Testing::HostileInputRow(4, "a download a page starts", "a notice in the visitor's language");
}

TEST_F(BrowserControllerTest, ThePagesCloseRequestGoesBackInsteadOfClosing) {
  OpenBrowserOn("/");
  ASSERT_TRUE(Shows("/"));
  View().Navigate(site.Url("/close"));
  // Start is the scene from which the browser was opened, so that is where going back leads.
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
  // The refused ones all hold an AR address further on. Even one leading space is enough for a
  // refusal, since the address is not trimmed. The last case passes because the user name and
  // password are dropped before the start is compared.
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
  // Reaching the page as an ordinary one is half the proof; the unset id below shows that no
  // artwork was asked for along the way.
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
