/*
 * Drives the app controller through a real engine: a test registers named scenes, loads one, calls
 * its controller and checks the scene, the log and the values kept across scenes. The first load
 * takes effect at once, while later changes wait for the next step, hence the calls to Settle.
 * History, language, pages and the error are static and outlive a scene, so the fixture's reset
 * keeps one test from leaking into the next.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ar/ARController.h"
#include "links/BrowserController.h"
#include "platform/desktop/xdg/XdgSystemBrowser.h"

namespace Pelmora {
namespace {

using namespace MessagePanelNames;

using Platform::Key;
using Platform::LogLevel;
using Testing::AppSceneOptions;
using Testing::BuildAppScene;

using Text = std::optional<std::string>;

TEST(Utils, FirstDefinedFollowsTheTypeRules) {
  EXPECT_EQ(Utils::GetFirstDefined<Text>("", "b"), "b");
  EXPECT_EQ(Utils::GetFirstDefined<Text>(std::nullopt, "b"), "b");
  EXPECT_EQ(Utils::GetFirstDefined<Text>("a", "b"), "a");
  // With true as the third argument the second value is preferred, but only if it is defined: an
  // empty one still yields to "a" on the next line.
  EXPECT_EQ(Utils::GetFirstDefined<Text>("a", "b", true), "b");
  EXPECT_EQ(Utils::GetFirstDefined<Text>("a", "", true), "a");
  EXPECT_EQ(Utils::GetFirstDefined<Text>("", ""), "");
  // For numbers, zero, negative values and NaN all count as undefined.
  EXPECT_EQ(Utils::GetFirstDefined(0.0f, 5.0f), 5.0f);
  EXPECT_EQ(Utils::GetFirstDefined(-1.0f, 5.0f), 5.0f);
  EXPECT_EQ(Utils::GetFirstDefined(std::nanf(""), 5.0f), 5.0f);
  EXPECT_EQ(Utils::GetFirstDefined(2.5f, 5.0f), 2.5f);
  // Unlike an empty text, Default counts as a defined language, so it is not replaced by NL.
  EXPECT_EQ(Utils::GetFirstDefined(Language::Default, Language::NL), Language::Default);
  EXPECT_EQ(Utils::GetFirstDefined(Language::EN, Language::NL, true), Language::NL);
}

struct AppControllerTest : Testing::AppTest {
  // Adds a scene whose controller is configured by `configure`.
  void AddScene(const std::string& name, std::function<void(AppController&)> configure = nullptr, bool panels = true) {
    // The builder captures by copy, because it runs when the scene is loaded, long after the
    // arguments of this call are gone.
    engine.Catalogue().Add(name, [=](Platform::Scene& scene) { BuildAppScene(scene, {panels, configure}); });
  }
  // The controller belongs to the current scene, so fetch it again after each scene change instead
  // of keeping the reference.
  AppController& Controller() { return *engine.CurrentScene()->FindComponent<AppController>(); }
  // Runs the frame in which the scene change asked for is carried out.
  void Settle() { engine.Step(); }
};

// Each GoTo adds the scene being left, so the history grows to A, B. Going back takes B, leaving 1
// entry, then A, leaving 0; the third press finds nothing and quits.
TEST_F(AppControllerTest, HistoryGoesBackAlongTheScenesAndQuitsFromTheFirst) {
  for (const char* name : {"A", "B", "C"}) AddScene(name, [](AppController& c) { c.language = Language::EN; });
  engine.LoadScene("A");
  engine.Step();
  log.Clear();

  Controller().GoTo(std::string("B"));
  Settle();
  Controller().GoTo(std::string("C"));
  Settle();
  EXPECT_EQ(log.Texts(),
            (std::vector<std::string>{"1 entries in History.", "Destroying current scene.", "Loading scene: B",
                                      "2 entries in History.", "Destroying current scene.", "Loading scene: C"}));
  log.Clear();

  // The system back key, through the real frame loop.
  engine.GetInput().QueueKeyDown(Key::Back);
  engine.Step();
  EXPECT_EQ(engine.CurrentSceneName(), "B");
  engine.GetInput().QueueKeyDown(Key::Back);
  engine.Step();
  EXPECT_EQ(engine.CurrentSceneName(), "A");
  engine.GetInput().QueueKeyDown(Key::Back);
  // The step that handles the quit returns false, which tells the caller's loop to stop.
  EXPECT_FALSE(engine.Step());
  EXPECT_TRUE(engine.QuitRequested());
  EXPECT_EQ(log.Texts(),
            (std::vector<std::string>{"Navigating Back", "Loading from history: B (1) entries left.",
                                      "Destroying current scene.", "Loading scene: B", "Navigating Back",
                                      "Loading from history: A (0) entries left.", "Destroying current scene.",
                                      "Loading scene: A", "Navigating Back", "No previous scene; exiting."}));
}

TEST_F(AppControllerTest, SceneWithNoHistoryIsSkippedOnTheWayBack) {
  AddScene("A");
  AddScene("Splash", [](AppController& c) { c.noHistory = true; });
  AddScene("B");
  engine.LoadScene("A");
  Controller().GoTo(std::string("Splash"));
  Settle();
  Controller().GoTo(std::string("B"));
  Settle();
  // Leaving A added it, but leaving Splash added nothing, so Back from B goes straight to A.
  EXPECT_EQ(AppController::history, std::vector<std::string>{"A"});
  Controller().Back();
  Settle();
  EXPECT_EQ(engine.CurrentSceneName(), "A");
}

TEST_F(AppControllerTest, PreviousSceneSettingWinsOverTheHistory) {
  AddScene("C", [](AppController& c) { c.previousScene = "A"; });
  AddScene("A");
  engine.LoadScene("C");
  // Set by hand so that the setting and the history disagree: the last entry is C, the setting
  // names A. A's own entry is removed along with those after it, hence 0 entries left and not 1.
  AppController::history = {"A", "B", "C"};
  Controller().Back();
  Settle();
  EXPECT_TRUE(log.Contains("Loading from setting: A"));
  EXPECT_TRUE(log.Contains("0 entries left in History."));
  EXPECT_EQ(engine.CurrentSceneName(), "A");
}

TEST_F(AppControllerTest, HistoryRemovalStopsAfterAThousandPops) {
  AddScene("S");
  engine.LoadScene("S");
  // Five more than the limit: 1000 entries are removed, 5 stay and the error is logged.
  AppController::history.assign(1005, "X");
  Controller().RemoveHistoryUntil("Missing");
  EXPECT_EQ(AppController::history.size(), 5u);
  EXPECT_EQ(log.Texts(LogLevel::Error),
            std::vector<std::string>{"Stopped history removal because of potential infinite loop."});
  // Two entries run out long before the limit, so the search for a missing name just empties the
  // history. The log was not cleared, so a count of 1 below means no second error.
  AppController::history = {"A", "B"};
  Controller().RemoveHistoryUntil("Missing");
  EXPECT_TRUE(AppController::history.empty());
  EXPECT_EQ(log.Texts(LogLevel::Error).size(), 1u);
}

// The stored value is fixed by the first scene with a defined one. A supplies the page, but its
// empty content scene does not count, so B supplies that.
TEST_F(AppControllerTest, FirstSceneThatSuppliesAValueFixesItAndOverrideReadsTheScenes) {
  AddScene("A", [](AppController& c) {
    c.webPage = "https://first.example/";
    c.contentScene = "";
  });
  AddScene("B", [](AppController& c) {
    c.webPage = "https://second.example/";
    c.contentScene = "Content";
  });
  AddScene("C", [](AppController& c) {
    c.webPage = "https://third.example/";
    c.overrideGlobals = true;
  });
  AddScene("D", [](AppController& c) {
    c.webPage = "";
    c.overrideGlobals = true;
  });
  engine.LoadScene("A");
  engine.LoadScene("B");
  Settle();
  EXPECT_EQ(AppController::WebPage, "https://first.example/");
  EXPECT_EQ(AppController::ContentScene, "Content");
  EXPECT_EQ(Controller().GetWebPage(), "https://first.example/");
  engine.LoadScene("C");
  Settle();
  // An overriding scene changes only what its own controller returns; the stored page remains that
  // of A.
  EXPECT_EQ(Controller().GetWebPage(), "https://third.example/");
  EXPECT_EQ(AppController::WebPage, "https://first.example/");
  engine.LoadScene("D");
  Settle();
  // D overrides too, but its page is empty, so the getter falls back to the stored one.
  EXPECT_EQ(Controller().GetWebPage(), "https://first.example/");
}

TEST_F(AppControllerTest, LanguageComesFromTheFirstSceneThatNamesOne) {
  AddScene("Nl", [](AppController& c) { c.language = Language::NL; });
  AddScene("En", [](AppController& c) { c.language = Language::EN; });
  AddScene("Default");
  engine.LoadScene("Nl");
  EXPECT_TRUE(log.Contains("Setting Language: NL"));
  EXPECT_EQ(AppController::Language, Language::NL);
  EXPECT_EQ(Dict::CurrentLanguage, Language::NL);
  // NL is already fixed, so this scene's own language is ignored.
  engine.LoadScene("En");
  Settle();
  EXPECT_EQ(AppController::Language, Language::NL);

  // Without this the language would stay NL and the second half could not show what Default does.
  ResetProcessState();
  log.Clear();
  engine.LoadScene("Default");
  Settle();
  EXPECT_EQ(log.Texts()[2], "Setting Language: Default");
  EXPECT_EQ(AppController::Language, Language::Default);
  EXPECT_EQ(Dict::CurrentLanguage, Language::Default);
  // Default leaves the choice open: a later scene that names a language still sets it.
  engine.LoadScene("En");
  Settle();
  EXPECT_EQ(AppController::Language, Language::EN);
  EXPECT_EQ(Dict::CurrentLanguage, Language::EN);
}

TEST_F(AppControllerTest, ErrorWithoutPanelsIsOnlyLogged) {
  AddScene("Bare", nullptr, false);
  engine.LoadScene("Bare");
  // The true asks for an error that is kept for later scenes. With no panels to show it, the text
  // is logged untranslated and nothing is kept.
  Controller().SetError("Error:InvalidUrl", true);
  EXPECT_EQ(log.Texts(LogLevel::Error),
            std::vector<std::string>{"No Messages set. Cannot display error on screen: Error:InvalidUrl"});
  EXPECT_FALSE(AppController::Error.has_value());
}

TEST_F(AppControllerTest, ErrorIsTranslatedIntoTheAppsLanguage) {
  struct Case {
    Language language;
    const char* key;
    const char* shown;
  } cases[] = {
      {Language::NL, "Error:InvalidUrl", "Ongeldige url."},
      {Language::EN, "Error:InvalidUrl", "Invalid url"},
      {Language::EN, "Error:ContentError", "The artwork could not be loaded. Please try again later."},
      {Language::NL, "Could not resolve host", "Could not resolve host"},
  };
  for (const auto& c : cases) {
    // Each round needs a fresh state, since the first round's language would otherwise hold for
    // all of them.
    ResetProcessState();
    const std::string name = "S" + LanguageName(c.language);
    AddScene(name, [language = c.language](AppController& ac) { ac.language = language; });
    engine.LoadScene(name);
    Settle();
    // The last case has no translation, so the key itself is shown. Without the second argument
    // the error is shown but not stored, as the last check confirms.
    Controller().SetError(c.key);
    EXPECT_TRUE(Testing::PanelShown(engine, kError));
    EXPECT_EQ(Testing::PanelText(engine, kError), c.shown);
    EXPECT_FALSE(AppController::Error.has_value());
  }
}

TEST_F(AppControllerTest, GlobalErrorIsShownAgainInLaterScenesUntilReset) {
  AddScene("A", [](AppController& c) { c.language = Language::NL; });
  AddScene("B");
  AddScene("Bare", nullptr, false);
  engine.LoadScene("A");
  Settle();
  Controller().SetError("Error:InvalidUrl", true);
  EXPECT_EQ(AppController::Error, "Error:InvalidUrl");
  // Bare has no panels, so the error passes through it unseen and must still be there for B. B
  // names no language, yet shows the Dutch text, because A fixed the language.
  Controller().GoTo(std::string("Bare"));
  Settle();
  Controller().GoTo(std::string("B"));
  Settle();
  EXPECT_EQ(Testing::PanelText(engine, kError), "Ongeldige url.");
  EXPECT_TRUE(Testing::PanelShown(engine, kError));
  // Reset clears the stored error, so the panel built with the next scene stays hidden.
  Controller().ResetGlobalError();
  Controller().GoTo(std::string("A"));
  Settle();
  EXPECT_FALSE(Testing::PanelShown(engine, kError));
}

TEST_F(AppControllerTest, ContentRequestIsStoredAndTheCurrentSceneLoadedAgain) {
  AddScene("S");
  engine.LoadScene("S");
  Settle();
  log.Clear();
  // The empty scene name means the current scene, which is loaded again and so lands in its own
  // history. The sizes arrive as 0.5 then 0.3 but are stored as x = 0.3 and y = 0.5. The empty
  // variation is kept as an empty text, not as a missing one.
  Controller().LoadContentInScene(std::string(""), std::string("12"), std::string(""), 0.5f, 0.3f);
  Settle();
  EXPECT_EQ(log.Texts()[0], "Loading content 12-(0.3, 0.5) in scene ");
  EXPECT_EQ(ARController::loadID, "12");
  EXPECT_EQ(ARController::loadVariationID, "");
  EXPECT_EQ(ARController::loadDimensions, (Platform::Vector3{0.3f, 0.5f, 0}));
  EXPECT_EQ(AppController::history, std::vector<std::string>{"S"});
  EXPECT_EQ(engine.CurrentSceneName(), "S");
}

TEST_F(AppControllerTest, GoToContentUsesTheContentScene) {
  AddScene("Start", [](AppController& c) { c.contentScene = "Content"; });
  AddScene("Content");
  engine.LoadScene("Start");
  // A missing variation stays missing, which differs from the empty text in the test above.
  Controller().GoToContent(std::string("812"), std::nullopt, 0.7f, 0.5f);
  Settle();
  EXPECT_EQ(engine.CurrentSceneName(), "Content");
  EXPECT_EQ(ARController::loadVariationID, std::nullopt);
}

TEST_F(AppControllerTest, WebPagesOpenInTheAppOrTheSystemBrowser) {
  AddScene("Start", [](AppController& c) {
    c.browserScene = "Browser";
    c.webPage = "https://shop.example/";
    c.helpPage = "https://shop.example/help";
    c.returnScene = "Return";
  });
  AddScene("Browser");
  AddScene("Return");
  auto browser = std::make_shared<Platform::Desktop::XdgSystemBrowser>();
  // This browser records the addresses it is asked to open, which is what the test reads back.
  engine.GetServices().browser = browser;
  engine.LoadScene("Start");
  // An empty address stands for the app's own web page.
  Controller().OpenExternal(std::string(""));
  Controller().OpenExternal(std::string("https://elsewhere.example/"));
  EXPECT_EQ(browser->Opened(), (std::vector<std::string>{"https://shop.example/", "https://elsewhere.example/"}));
  Controller().GoToHelpPage();
  Settle();
  EXPECT_EQ(BrowserController::Url, "https://shop.example/help");
  EXPECT_EQ(engine.CurrentSceneName(), "Browser");
  // Called from Browser, which sets no pages itself: the address and the browser scene come from
  // the values that Start supplied.
  Controller().GoToWebPage();
  Settle();
  EXPECT_EQ(BrowserController::Url, "https://shop.example/");
  engine.LoadScene("Start");
  Settle();
  // Taken just before the call, because going to the return scene must not add an entry, unlike
  // GoTo.
  const auto historyBefore = AppController::history;
  Controller().GoToReturnScene();
  Settle();
  EXPECT_EQ(engine.CurrentSceneName(), "Return");
  EXPECT_EQ(AppController::history, historyBefore);
}

}  // namespace
}  // namespace Pelmora
