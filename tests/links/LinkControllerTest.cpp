#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ar/ARController.h"
#include "links/LinkController.h"
#include "platform/services/DeepLinks.h"

namespace Pelmora {
namespace {

using Platform::LogLevel;
using Platform::QueryParameters;

TEST(ParseUrl, QueryRulesOfFormEncodedLinks) {
  struct Case {
    const char* url;
    QueryParameters expected;
  } cases[] = {
      {"https://ar.shop.example/?id=123&variationID=456&height=50&width=70",
       {{"id", "123"}, {"variationID", "456"}, {"height", "50"}, {"width", "70"}}},
      {"https://ar.shop.example/?id=1&id=2", {{"id", "1,2"}}},
      {"https://ar.shop.example/?id=1&ID=2&Id=3", {{"id", "1,2,3"}}},
      {"https://ar.shop.example/?ID=5", {{"ID", "5"}}},
      {"https://ar.shop.example/?id=%31%32%33", {{"id", "123"}}},
      {"https://ar.shop.example/?id=12#width=70", {{"id", "12"}}},
      {"https://ar.shop.example/?id=12&amp;width=70", {{"id", "12"}, {"width", "70"}}},
      {"https://ar.shop.example/?id=a+b&x=%C3%A9", {{"id", "a b"}, {"x", "é"}}},
      {"https://ar.shop.example/?x=%E9&y=%C3", {{"x", "\uFFFD"}, {"y", "\uFFFD"}}},  // no UTF-8: replaced
      {"https://ar.shop.example/?title=Caf&eacute;&amp;prijs=&euro;5&amp;n=&Ntilde;",
       {{"title", "Café"}, {"prijs", "€5"}, {"n", "Ñ"}}},
      {"https://ar.shop.example/?id=1&bogus;", {{"id", "1"}, {"bogus;", ""}}},  // unknown: stays
      {"https://ar.shop.example/page", {}},
      {"pelmora://open?id=9", {{"id", "9"}}},
      {"not a url?id=9", {}},
      {"", {}},
      {"https://ar.shop.example/?=novalue&&flag&id=", {{"flag", ""}, {"id", ""}}},
  };
  for (const auto& c : cases) EXPECT_EQ(LinkController::ParseUrl(c.url), c.expected) << c.url;
}

struct LinkTest : Testing::AppTest {
  LinkTest() {
    engine.Catalogue().Add("Start", [this](Platform::Scene& scene) {
      auto& app = Testing::BuildAppScene(scene, {true, [this](AppController& c) {
                                                   c.contentScene = "Content";
                                                   c.language = language;
                                                 }});
      auto& links = scene.CreateRoot("Links").AddComponent<LinkController>();
      links.appController = &app;
      links.overrideGlobals = overrideNames;
      if (otherIdName) links.idParameter = otherIdName;
    });
    engine.Catalogue().Add("Content", [](Platform::Scene& scene) { Testing::BuildAppScene(scene); });
  }
  LinkController& Links() { return *engine.CurrentScene()->FindComponent<LinkController>(); }
  void Start() {
    engine.LoadScene("Start");
    engine.Step();
  }

  Language language = Language::EN;
  bool overrideNames = false;
  std::optional<std::string> otherIdName;
};

TEST_F(LinkTest, LinkBecomesAContentRequestInMetres) {
  struct Case {
    const char* url;
    std::optional<std::string> id, variationID;
    Platform::Vector3 dimensions;
  } cases[] = {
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
      engine.Step();
      EXPECT_EQ(engine.CurrentSceneName(), "Content") << c.url;
      EXPECT_EQ(ARController::loadID, c.id) << c.url;
      EXPECT_EQ(ARController::loadVariationID, c.variationID) << c.url;
      EXPECT_EQ(ARController::loadDimensions, c.dimensions) << c.url << " " << culture.decimalSeparator;
    }
  }
}

TEST_F(LinkTest, SizesAreReadInTheDevicesCulture) {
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
    EXPECT_FLOAT_EQ(ARController::loadDimensions.x, c.metres) << c.width;
  }
}

TEST_F(LinkTest, LinkWithoutAnIdIsReportedInTheAppsLanguage) {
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
    log.Clear();
    Links().HandleLink(std::string(c.url));
    EXPECT_EQ(log.Texts(LogLevel::Error),
              (std::vector<std::string>{"Missing id-parameter in query string. Cannot handle url.", c.details}));
    EXPECT_EQ(Testing::PanelText(engine, "Error"), c.shown);
    engine.Step();
    EXPECT_EQ(engine.CurrentSceneName(), "Start");
    EXPECT_FALSE(ARController::loadID);
  }
}

TEST_F(LinkTest, FirstHandlerFixesTheParameterNamesUnlessOverridden) {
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

TEST_F(LinkTest, DeepLinkArrivingBeforeAnyHandlerIsDeliveredWhenOneStarts) {
  Platform::DeepLinkReceiver::Activate("pelmora://open?id=42&width=70");
  Start();
  engine.Step();
  EXPECT_EQ(engine.CurrentSceneName(), "Content");
  EXPECT_EQ(ARController::loadID, "42");
  EXPECT_FLOAT_EQ(ARController::loadDimensions.x, 0.7f);
}

TEST_F(LinkTest, DeepLinkReachesTheLiveHandlerAndNotADestroyedOne) {
  Start();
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
