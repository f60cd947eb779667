/*
 * Drives links through a real engine and checks the content request that comes out: the static
 * load fields of ARController and the scene that is current a frame later. The fixture registers a
 * Start scene with a LinkController and a Content scene without one, so reaching Content shows
 * that a request was carried out. Tests set the fixture's fields first, then load Start, then pass
 * in a link by hand, as a deep link or as the debug link. The load fields and parameter names are
 * static and outlive a scene, so tests that loop over cases call ResetProcessState before each
 * case.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ar/ARController.h"
#include "links/LinkController.h"
#include "platform/services/DeepLinks.h"

namespace Pelmora {
namespace {

using namespace MessagePanelNames;

using Platform::LogLevel;
using Platform::QueryParameters;

// A link and the content request it makes.
struct RequestCase {
  // What the link should give: without an id no request is made, and the dimensions are in metres
  // with the width in x and the height in y.
  const char* url;
  std::optional<std::string> id, variationID;
  Platform::Vector3 dimensions;
};

// The scene builders run when a scene is loaded, not when they are registered, so the Start
// builder reads the fixture's fields as they stand at that moment. A test may therefore change a
// field and load Start again to get a differently set up handler.
struct LinkControllerTest : Testing::AppTest {
  LinkControllerTest() {
    engine.Catalogue().Add("Start", [this](Platform::Scene& scene) {
      auto& app = Testing::BuildAppScene(scene, {true, [this](AppController& c) {
                                                   c.contentScene = "Content";
                                                   c.language = language;
                                                 }});
      auto& links = scene.CreateRoot("Links").AddComponent<LinkController>();
      links.appController = &app;
      links.overrideGlobals = overrideNames;
      // Left alone when no name is given, so the component keeps its own default.
      if (otherIdName) links.idParameter = otherIdName;
      links.debugUrl = debugUrl;
    });
    engine.Catalogue().Add("Content", [](Platform::Scene& scene) { Testing::BuildAppScene(scene); });
  }
  // Looks the handler up afresh, since loading a scene replaces it. The result is not checked for
  // null, so call this only while Start is the current scene: Content has no handler.
  LinkController& Links() { return *engine.CurrentScene()->FindComponent<LinkController>(); }
  void Start() {
    engine.LoadScene("Start");
    engine.Step();
  }
  // Runs the frame that carries out the request, then checks it.
  void ExpectRequest(const RequestCase& c, const std::string& how) {
    engine.Step();
    // A case without an id must leave the app on Start, with nothing to load.
    EXPECT_EQ(engine.CurrentSceneName(), c.id ? "Content" : "Start") << c.url << " " << how;
    EXPECT_EQ(ARController::loadID, c.id) << c.url << " " << how;
    EXPECT_EQ(ARController::loadVariationID, c.variationID) << c.url << " " << how;
    EXPECT_EQ(ARController::loadDimensions, c.dimensions) << c.url << " " << how;
  }

  // These four are read while Start is being built; a change made after Start() has no effect
  // until that scene is loaded again.
  Language language = Language::EN;
  bool overrideNames = false;
  std::optional<std::string> otherIdName;
  std::optional<std::string> debugUrl;
};

// Every way a link comes in reads it alike: by hand (the browser and the scanner), as a deep
// link to a running handler, as a deep link kept until a handler starts, and as the
// scene's own debug link.
TEST_F(LinkControllerTest, EveryWayInGivesTheSameRequest) {
  // The rows also fix how a query is read. Names that differ only in case are joined under the
  // first spelling, but the lookup is exact: id=7 with ID=8 gives "7,8", while Id=5 with id=6
  // leaves no "id", and Width=45 gives no width. HTML entities are decoded before the query is
  // split, so &amp; separates parameters and &eacute; stays inside the id. A plus is a space,
  // %35%30 is 50, and what follows # is ignored.
  const RequestCase cases[] = {
      {"https://ar.shop.example/?id=123&variationID=456&height=50&width=70", "123", "456", {0.7f, 0.5f, 0}},
      {"https://ar.shop.example/?id=12&amp;variationID=3&amp;width=40", "12", "3", {0.4f, 0, 0}},
      {"pelmora://open?id=7&Width=45&ID=8&WIDTH=1", "7,8", std::nullopt, {0, 0, 0}},
      {"https://ar.shop.example/?Id=5&id=6", std::nullopt, std::nullopt, {0, 0, 0}},
      {"https://ar.shop.example/?id=Caf&eacute;+%31&height=%35%30#width=70", "Café 1", std::nullopt, {0, 0.5f, 0}},
  };
  enum class Way { HandleLink, DeepLinkToARunningHandler, DeepLinkBeforeAHandler, DebugUrl };
  for (const auto& c : cases) {
    for (const Way way :
         {Way::HandleLink, Way::DeepLinkToARunningHandler, Way::DeepLinkBeforeAHandler, Way::DebugUrl}) {
      ResetProcessState();
      // The debug link of the previous case would otherwise be opened again by the next Start().
      debugUrl.reset();
      switch (way) {
        case Way::HandleLink:
          Start();
          Links().HandleLink(std::string(c.url));
          break;
        case Way::DeepLinkToARunningHandler:
          Start();
          Platform::DeepLinkReceiver::Activate(c.url);
          break;
        case Way::DeepLinkBeforeAHandler:
          Platform::DeepLinkReceiver::Activate(c.url);
          Start();
          break;
        case Way::DebugUrl:
          // Set before Start(), because the builder copies it into the component, which then opens
          // it without a call from the test.
          debugUrl = c.url;
          Start();
          break;
      }
      // The number is the position in Way: 0 is HandleLink and 3 is DebugUrl.
      ExpectRequest(c, "way " + std::to_string(static_cast<int>(way)));
    }
  }
}

TEST_F(LinkControllerTest, LinkBecomesAContentRequestInMetres) {
  // Sizes arrive in centimetres, so width=70 becomes 0.7. A size that is no number, such as
  // "hoog", counts as 0 and does not spoil the other size or the request.
  const RequestCase cases[] = {
      {"https://ar.shop.example/?id=123&variationID=456&height=50&width=70", "123", "456", {0.7f, 0.5f, 0}},
      {"https://ar.shop.example/?id=123", "123", std::nullopt, {0, 0, 0}},
      {"https://ar.shop.example/?id=%31%32%33&height=hoog&width=30", "123", std::nullopt, {0.3f, 0, 0}},
      {"https://ar.shop.example/?id=9&ID=10&Width=45&height=50", "9,10", std::nullopt, {0, 0.5f, 0}},
      {"https://ar.shop.example/?id=1&id=2&width=70#height=50", "1,2", std::nullopt, {0.7f, 0, 0}},
  };
  // Whole centimetres read the same in an English and a Dutch culture.
  for (const auto& culture : {Platform::Culture::Invariant(), Platform::Culture::DecimalComma()}) {
    for (const auto& c : cases) {
      ResetProcessState();
      Platform::Culture::SetCurrent(culture);
      Start();
      Links().HandleLink(std::string(c.url));
      ExpectRequest(c, "decimal separator " + culture.decimalSeparator);
    }
  }
}

// With a decimal comma "70.5" reads as 705 cm, hence 7.05 m, and " 1e2 " shows that spaces and an
// exponent are accepted: 100 cm is 1 m.
TEST_F(LinkControllerTest, SizesAreReadInTheDevicesCulture) {
  struct Case {
    Platform::Culture culture;
    const char* width;
    float metres;
  } cases[] = {
      {Platform::Culture::Invariant(), "70.5", 0.705f},
      {Platform::Culture::DecimalComma(), "70,5", 0.705f},
      {Platform::Culture::DecimalComma(), "70.5", 7.05f},  // the point is a group separator there
      {Platform::Culture::Invariant(), " 1e2 ", 1.0f},
  };
  for (const auto& c : cases) {
    ResetProcessState();
    Platform::Culture::SetCurrent(c.culture);
    Start();
    Links().HandleLink(std::string("https://ar.shop.example/?id=5&width=") + c.width);
    // No frame is run first: HandleLink stores the request at once, and only the scene change
    // waits for the next frame.
    EXPECT_FLOAT_EQ(ARController::loadDimensions.x, c.metres) << c.width;
  }
}

// An id that is present but empty counts as missing, and so does one spelled ID. The log stays in
// English with the values as they were read, while the panel's text follows the app's language.
TEST_F(LinkControllerTest, LinkWithoutAnIdIsReportedInTheAppsLanguage) {
  struct Case {
    Language language;
    const char* url;
    const char* details;
    const char* shown;
  } cases[] = {
      {Language::EN, "https://ar.shop.example/?ID=5&height=50",
       "id: , variationID: , height: 50, width: ", "Invalid url"},
      {Language::NL, "https://ar.shop.example/page", "id: , variationID: , height: , width: ", "Ongeldige url."},
      {Language::EN, "https://ar.shop.example/?id=&width=3", "id: , variationID: , height: , width: 3", "Invalid url"},
  };
  for (const auto& c : cases) {
    ResetProcessState();
    language = c.language;
    Start();
    // The error lines are compared as a whole list, so anything logged while the scene started has
    // to go first.
    log.Clear();
    Links().HandleLink(std::string(c.url));
    EXPECT_EQ(log.Texts(LogLevel::Error),
              (std::vector<std::string>{"Missing id-parameter in query string. Cannot handle url.", c.details}));
    EXPECT_EQ(Testing::PanelText(engine, kError), c.shown);
    // Gives a request made by mistake the frame it would need to open Content.
    engine.Step();
    EXPECT_EQ(engine.CurrentSceneName(), "Start");
    EXPECT_FALSE(ARController::loadID);
  }
}

TEST_F(LinkControllerTest, FirstHandlerFixesTheParameterNamesUnlessOverridden) {
  // The name is already set before any handler starts, so the handler's own "id" is ignored and
  // artwork=7 wins. Once overrideGlobals is on, a newly loaded handler puts its own name in place
  // and id=8 wins.
  LinkController::IdParameter = "artwork";
  otherIdName = "id";
  Start();
  Links().HandleLink(std::string("https://ar.shop.example/?artwork=7&id=8"));
  EXPECT_EQ(ARController::loadID, "7");
  overrideNames = true;
  engine.LoadScene("Start");
  engine.Step();
  engine.Step();
  Links().HandleLink(std::string("https://ar.shop.example/?artwork=7&id=8"));
  EXPECT_EQ(ARController::loadID, "8");
}

TEST_F(LinkControllerTest, DeepLinkArrivingBeforeAnyHandlerIsDeliveredWhenOneStarts) {
  // No scene is loaded yet, so nothing can receive the link. Start() runs the frame in which the
  // new handler gets it, and the Step after that opens Content.
  Platform::DeepLinkReceiver::Activate("pelmora://open?id=42&width=70");
  Start();
  engine.Step();
  EXPECT_EQ(engine.CurrentSceneName(), "Content");
  EXPECT_EQ(ARController::loadID, "42");
  EXPECT_FLOAT_EQ(ARController::loadDimensions.x, 0.7f);
}

TEST_F(LinkControllerTest, DeepLinkReachesTheLiveHandlerAndNotADestroyedOne) {
  Start();
  // Content has no handler of its own, so from here on the link has no receiver until Start is
  // loaded again.
  engine.LoadScene("Content");  // the Start scene's handler goes away
  engine.Step();
  Platform::DeepLinkReceiver::Activate("pelmora://open?id=1");
  engine.Step();
  EXPECT_EQ(engine.CurrentSceneName(), "Content");
  EXPECT_FALSE(ARController::loadID);  // kept for the next handler
  engine.LoadScene("Start");
  engine.Step();
  engine.Step();
  EXPECT_EQ(ARController::loadID, "1");
}

}  // namespace
}  // namespace Pelmora
