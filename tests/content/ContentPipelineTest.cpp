#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "TestSupport.h"
#include "content/ContentDisplay.h"
#include "content/shop/TovenhalDynamicContent.h"
#include "messages/Dict.h"
#include "platform/desktop/BackgroundWorker.h"
#include "platform/desktop/curl/CurlHttpClient.h"
#include "platform/text/TextFormat.h"
#include "platform/ui/Widgets.h"
#include "support/Loopback.h"
#include "support/PictureFiles.h"

namespace Pelmora {
namespace {

using Platform::LogLevel;
using Platform::Vector3;

constexpr const char* kAuthorization = "Basic c2hvcC11c2VyOnMzY3JldA==";  // shop-user:s3cret

struct SeenRequest {
  std::string target;
  std::string authorization;
  std::string accept;
};

std::string Attributes(int widthCm, int heightCm, bool product) {
  const std::string w = std::to_string(widthCm), h = std::to_string(heightCm);
  if (product)
    return R"json([{"name": "Hoogte (cm)", "options": [")json" + h +
           R"json(", "50"]}, {"name": "Breedte (cm)", "options": [")json" + w + R"json(", "35"]}])json";
  return R"json([{"name": "Hoogte (cm)", "option": ")json" + h + R"json("}, {"name": "Breedte (cm)", "option": ")json" +
         w + R"json("}])json";
}

// A shop on 127.0.0.1 that pages its variations five at a time, whatever is asked for.
class ContentPipelineTest : public Testing::AppTest {
 protected:
  ContentPipelineTest() {
    auto& server = shop.server;
    server.set_logger([this](const httplib::Request& req, const httplib::Response&) {
      std::lock_guard lock(mutex);
      seen.push_back({req.target, req.get_header_value("AUTHORIZATION"), req.get_header_value("Accept")});
    });
    server.Get(R"(/wp-json/wc/v3/products/([^/]+)/variations)", [this](const httplib::Request& req,
                                                                       httplib::Response& res) {
      if (!variationsAnswer.empty()) {
        res.set_content(variationsAnswer, "application/json");
        return;
      }
      std::vector<std::string> all;
      for (int i = 0; i < 7; ++i) {
        const int width = i == 6 ? 35 : 20 + i, height = i == 6 ? 50 : 30 + i;
        all.push_back(R"json({"id": )json" + std::to_string(900 + i) + R"json(, "price": "2)json" + std::to_string(i) +
                      R"json(.5", "permalink": "https://shop.example/v/)json" + std::to_string(900 + i) +
                      R"json(", "images": [], "attributes": )json" + Attributes(width, height, false) + "}");
      }
      const int page = req.has_param("page") ? std::stoi(req.get_param_value("page")) : 1;
      std::string body = "[";
      for (int i = (page - 1) * 5; i < std::min<int>(page * 5, all.size()); ++i)
        body += (body.size() > 1 ? "," : "") + all[i];
      res.set_header("X-WP-Total", "7");
      res.set_header("X-WP-TotalPages", "2");
      res.set_content(body + "]", "application/json");
    });
    server.Get(R"(/wp-json/wc/v3/products/([^/]+)/variations/([^/]+))", [](const httplib::Request& req,
                                                                           httplib::Response& res) {
      res.set_content(R"json({"id": )json" + std::string(req.matches[2]) + R"json(, "price": "75", "sku": "V-1",
          "images": [], "attributes": )json" +
                          Attributes(50, 70, false) + "}",
                      "application/json");
    });
    server.Get(R"(/wp-json/wc/v3/products/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
      if (productAnswer) {
        productAnswer(req, res);
        return;
      }
      res.set_content(R"json({"id": 812, "name": "Zomeravond", "price": "49.95", "sku": "ZA-812",
          "permalink": "https://shop.example/p/812", "description": "<p>Olie op <b>doek</b></p>",
          "images": [{"src": ")json" +
                          shop.Url("/images/812.png") + R"json("}], "attributes": )json" + Attributes(70, 100, true) +
                          "}",
                      "application/json");
    });
    server.Get("/images/812.png", [](const httplib::Request&, httplib::Response& res) {
      const auto png = Testing::EncodePng(Testing::Quadrants(1000, 1500));
      res.set_content(std::string(png.begin(), png.end()), "image/png");
    });
    shop.Start();
    engine.GetServices().http = std::make_shared<Platform::Desktop::CurlHttpClient>(engine.Queue());
    // As the desktop host runs it: the variations are walked on a thread of their own.
    engine.GetServices().background = std::make_shared<Platform::Desktop::BackgroundWorker>(engine.Queue());

    engine.Catalogue().Add("Content", [this](Platform::Scene& scene) {
      auto& root = CreateContentDisplay(scene.CreateRoot("Artwork"));
      loader = &root.AddComponent<Tovenhal::TovenhalDynamicContent>();
      loader->urlTemplate = shop.Url("/wp-json/wc/v3/products/{0}");
      loader->variationUrlTemplate = shop.Url("/wp-json/wc/v3/products/{0}/variations/{1}");
      loader->shopBaseUrl = shop.Url("");
      loader->authName = "shop-user";
      loader->authPass = "s3cret";
      connections.push_back(loader->OnStartLoading.Subscribe(
          [this](const OptionalText&, const OptionalText&) { events.push_back("start"); }));
      connections.push_back(loader->OnLoad.Subscribe([this](const ContentPtr& c) {
        events.push_back("load");
        loaded = c;
      }));
      connections.push_back(
          loader->OnError.Subscribe([this](const std::string& e) { events.push_back("error " + e); }));
    });
    engine.LoadScene("Content");
  }

  // The client goes first, so that no kept-alive connection holds the server's stop back; the
  // server's logger writes to `seen`, so it stops before that goes.
  ~ContentPipelineTest() override {
    engine.GetServices().http.reset();
    shop.Stop();
  }

  // Loads and runs frames until the load has ended one way or another.
  void Load(const OptionalText& id, const OptionalText& variation, Vector3 size) {
    events.clear();
    loader->LoadDynamicContent(id, variation, size);
    Testing::StepUntil(engine, [&] { return loader->RunningTasks() == 0; });
  }

  std::vector<std::string> Targets() {
    std::lock_guard lock(mutex);
    std::vector<std::string> targets;
    for (const auto& s : seen) targets.push_back(s.target);
    return targets;
  }
  Platform::Object& Canvas() { return *engine.CurrentScene()->Find(ContentDisplayNames::kImageCanvas); }

  Testing::LoopbackServer shop;
  std::function<void(const httplib::Request&, httplib::Response&)> productAnswer;
  std::string variationsAnswer;  // one page, in place of the five-a-page list, when set
  std::mutex mutex;
  std::vector<SeenRequest> seen;
  Tovenhal::TovenhalDynamicContent* loader = nullptr;
  std::vector<std::string> events;
  std::vector<Platform::ScopedConnection> connections;
  ContentPtr loaded;
};

TEST_F(ContentPipelineTest, SizeWithoutVariationFindsItOnTheSecondPage) {
  Load(std::string("812"), std::nullopt, {0.35f, 0.5f, 0});
  ASSERT_EQ(events, (std::vector<std::string>{"start", "load"}));
  EXPECT_EQ(loaded->id, "812");
  EXPECT_EQ(loaded->variationID, "906");
  EXPECT_FLOAT_EQ(loaded->price, 26.5f);
  EXPECT_EQ(loaded->webPage, "https://shop.example/v/906");
  EXPECT_EQ(loaded->title, "Zomeravond");
  EXPECT_EQ(loaded->description, "Olie op doek");
  EXPECT_EQ(loaded->dimensions, (Vector3{0.35f, 0.5f, 0}));
  EXPECT_EQ(Targets(), (std::vector<std::string>{
                           "/wp-json/wc/v3/products/812", "/wp-json/wc/v3/products/812/variations?per_page=100",
                           "/wp-json/wc/v3/products/812/variations?per_page=100&page=2", "/images/812.png"}));
  std::lock_guard lock(mutex);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(seen[i].authorization, kAuthorization) << seen[i].target;
  EXPECT_EQ(seen[3].authorization, "");  // the picture goes without the account
  EXPECT_EQ(seen[3].accept, "image/*");
  EXPECT_TRUE(log.Contains("Matched Variation: id 906 (price: 26.5)"));
  EXPECT_TRUE(log.Contains("No variation ID provided. Finding variation from dimensions: (0.3, 0.5, 0.0)"));
}

std::string Sized(const char* id, const char* height, const char* width, const char* price = "10") {
  return std::string(R"json({"id": )json") + id + R"json(, "price": ")json" + price +
         R"json(", "permalink": "https://shop.example/v/)json" + id +
         R"json(", "attributes": [{"name": "Hoogte (cm)", "option": ")json" + height +
         R"json("}, {"name": "Breedte (cm)", "option": ")json" + width + R"json("}]})json";
}

TEST_F(ContentPipelineTest, VariationsAreWalkedToTheFirstExactMatch) {
  struct Case {
    const char* name;
    std::string answer;
    OptionalText variation;  // the match, none when nothing matched
    const char* logLine;
    bool error = false;
  };
  const std::string broken = R"({"id": 9, "attributes": [}, )";
  int loads = 0;
  for (const Case& c : {
           Case{"60.0 and 60 both give 0.6", "[" + Sized("1", "60.0", "60") + "]", "1",
                "Matched Variation: id 1 (price: 10)"},
           Case{"59.9 is not 60", "[" + Sized("1", "59.9", "60") + "]", std::nullopt, "No matching variation."},
           Case{"the earlier of two equal sizes",
                "[" + Sized("1", "60", "59") + "," + Sized("2", "60", "60") + "," + Sized("3", "60", "60") + "]", "2",
                "Matched Variation: id 2 (price: 10)"},
           Case{"the price as the shop wrote it", "[" + Sized("4", "60", "60", "0012.50") + "]", "4",
                "Matched Variation: id 4 (price: 0012.50)"},
           Case{"an empty list", "[]", std::nullopt, "No matching variation."},
           // Read only up to the match: what comes after it is not looked at.
           Case{"a fault after the match", "[" + Sized("5", "60", "60") + "," + broken, "5",
                "Matched Variation: id 5 (price: 10)"},
           Case{"a fault before the match", "[" + broken + Sized("6", "60", "60") + "]", std::nullopt,
                "Could not parse JSON array.", true},
           Case{"no list at all", R"({"code": "rest_invalid"})", std::nullopt, "Could not parse JSON array.", true},
       }) {
    SCOPED_TRACE(c.name);
    variationsAnswer = c.answer;
    log.Clear();
    // A new id each time: a request like the last is answered from the loaded record.
    Load(std::to_string(1000 + ++loads), std::nullopt, {0.6f, 0.6f, 0});
    EXPECT_EQ(events,
              c.error ? (std::vector<std::string>{"start", "error " + Dict::Error::INVALID_VARIATIONS_RESPONSE, "load"})
                      : (std::vector<std::string>{"start", "load"}));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->variationID, c.variation);
    if (c.variation) {
      EXPECT_EQ(loaded->webPage, "https://shop.example/v/" + *c.variation);
    }
    EXPECT_TRUE(log.Contains(c.logLine)) << c.logLine;
  }
}

TEST_F(ContentPipelineTest, LinkWithoutSizeShowsTheFirstVariationNotTheFirstOptions) {
  // The product's first options say 70 x 100, which no variation has; it names no default.
  Load(std::string("812"), std::nullopt, {0, 0, 0});
  EXPECT_EQ(events, (std::vector<std::string>{"start", "load"}));
  EXPECT_EQ(loaded->variationID, "900");
  EXPECT_EQ(loaded->dimensions, (Vector3{0.2f, 0.3f, 0}));
  EXPECT_EQ(loaded->webPage, "https://shop.example/v/900");
  // The first is on the first page: no further page is asked for.
  EXPECT_EQ(Targets(),
            (std::vector<std::string>{"/wp-json/wc/v3/products/812",
                                      "/wp-json/wc/v3/products/812/variations?per_page=100", "/images/812.png"}));
}

TEST_F(ContentPipelineTest, VariationIdMakesTheProductAndVariationRequestsOnly) {
  Load(std::string("812"), std::string("950"), {0, 0, 0});
  EXPECT_EQ(events, (std::vector<std::string>{"start", "load"}));
  EXPECT_EQ(Targets(), (std::vector<std::string>{"/wp-json/wc/v3/products/812",
                                                 "/wp-json/wc/v3/products/812/variations/950", "/images/812.png"}));
  EXPECT_EQ(loaded->variationID, "950");
  EXPECT_FLOAT_EQ(loaded->price, 75);
  EXPECT_EQ(loaded->articleCode, "V-1");
  EXPECT_EQ(loaded->dimensions, (Vector3{0.5f, 0.7f, 0}));
}

TEST_F(ContentPipelineTest, PictureIsShownAtTheArtworksWidthAndItsOwnProportions) {
  Load(std::string("812"), std::string("950"), {0.6f, 0, 0});
  ASSERT_EQ(events, (std::vector<std::string>{"start", "load"}));
  EXPECT_EQ(loader->GetObject().localScale, (Vector3{0.6f, 0.6f, 0.6f}));
  EXPECT_EQ(Canvas().localScale, (Vector3{1, 1.5f, 1}));
  EXPECT_TRUE(log.Contains("Setting DynamicCanvas scale to (1, 1.5, 1)"));
  EXPECT_TRUE(log.Contains("Setting content scale to (0.6, 0.7, 0.0)"));
  auto texture = Canvas().GetComponent<Platform::MeshRenderer>()->material.mainTexture;
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->width, 1000);
  EXPECT_EQ(texture->height, 1500);
  EXPECT_FALSE(engine.CurrentScene()->Find(ContentDisplayNames::kBody)->ActiveSelf());  // shown only when placed
}

TEST_F(ContentPipelineTest, RepeatedRequestIsAnsweredFromTheLoadedRecord) {
  Load(std::string("812"), std::string("950"), {0.6f, 0, 0});
  const auto requests = Targets().size();
  const ContentPtr first = loaded;
  events.clear();
  loader->LoadDynamicContent(std::string("812"), std::string("950"), {0.9f, 0.9f, 0});
  EXPECT_EQ(events, std::vector<std::string>{"load"});
  EXPECT_EQ(loaded, first);
  EXPECT_EQ(loaded->dimensions.x, 0.6f);
  engine.RunFrames(3);
  EXPECT_EQ(Targets().size(), requests);
}

TEST_F(ContentPipelineTest, FailuresBecomeMessageKeysAndEndTheLoad) {
  struct Case {
    const char* name;
    std::function<void(const httplib::Request&, httplib::Response&)> answer;
    std::string event;
  } cases[] = {
      {"404",
       [](auto&, auto& res) {
         res.status = 404;
         res.set_content(R"({"code":"x"})", "application/json");
       },
       "error Error:ContentNotFound"},
      {"500", [](auto&, auto& res) { res.status = 500; }, "error Error:ContentError"},
      {"not json", [](auto&, auto& res) { res.set_content("<html>maintenance</html>", "text/html"); },
       "error Error:InvalidServerResponse"},
      {"no picture", [](auto&, auto& res) { res.set_content(R"({"id": 5, "images": []})", "application/json"); },
       "error Error:ContentWithoutImage"},
  };
  for (const auto& c : cases) {
    productAnswer = c.answer;
    Load(std::string("5"), std::nullopt, {0, 0, 0});
    EXPECT_EQ(events, (std::vector<std::string>{"start", c.event})) << c.name;
    EXPECT_FALSE(loader->IsLoaded()) << c.name;
  }
}

TEST_F(ContentPipelineTest, UnreachableShopIsAContentError) {
  Testing::RefusingPort closed;
  loader->urlTemplate = closed.Url("/wp-json/wc/v3/products/{0}");
  Load(std::string("5"), std::nullopt, {0, 0, 0});
  EXPECT_EQ(events, (std::vector<std::string>{"start", "error Error:ContentError"}));
  EXPECT_FALSE(loader->GetContent());
}

TEST_F(ContentPipelineTest, IdStaysInsideItsPathSegment) {
  std::string target;
  productAnswer = [&](const httplib::Request& req, httplib::Response& res) {
    target = req.target;
    res.status = 404;
  };
  Load(std::string("a/b?c#d&e f"), std::nullopt, {0, 0, 0});
  EXPECT_EQ(target, "/wp-json/wc/v3/products/a%2Fb%3Fc%23d%26e%20f");
}

// libcurl resolves "." and ".." in a path: such an id would send the account to the API's index
// or the product list, and the answer would be placed as the artwork.
TEST_F(ContentPipelineTest, DotSegmentIdsSendNothingOutsideTheProductRoutes) {
  struct Case {
    OptionalText id, variation;
    std::vector<std::string> targets;
    std::string error;
  } cases[] = {
      {".", std::nullopt, {}, "error Error:InvalidUrl"},
      {"..", std::string("950"), {}, "error Error:InvalidUrl"},
      {"", std::nullopt, {}, "error Error:InvalidUrl"},
      {"812", std::string(".."), {"/wp-json/wc/v3/products/812", "/images/812.png"}, "error Error:InvalidUrl"},
      {"812", std::string("."), {"/wp-json/wc/v3/products/812", "/images/812.png"}, "error Error:InvalidUrl"},
      {"...",
       std::string("950"),
       {"/wp-json/wc/v3/products/...", "/wp-json/wc/v3/products/.../variations/950", "/images/812.png"},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id.value_or("-") + " " + c.variation.value_or("-"));
    {
      std::lock_guard lock(mutex);
      seen.clear();
    }
    Load(c.id, c.variation, {0, 0, 0});
    EXPECT_EQ(Targets(), c.targets);
    EXPECT_EQ(c.error.empty(), std::find(events.begin(), events.end(), c.error) == events.end());
  }

  // The variations walk goes to the product answer's id.
  productAnswer = [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"id": "..", "images": [{"src": ")" + shop.Url("/images/812.png") + R"("}]})",
                    "application/json");
  };
  {
    std::lock_guard lock(mutex);
    seen.clear();
  }
  Load(std::string("5"), std::nullopt, {0.35f, 0.5f, 0});
  // As with a failed walk, the product itself is still shown.
  EXPECT_EQ(Targets(), (std::vector<std::string>{"/wp-json/wc/v3/products/5", "/images/812.png"}));
  EXPECT_EQ(events, (std::vector<std::string>{"start", "error Error:InvalidServerResponse", "load"}));
}

// The visitor is told the kind of failure; the raw reason goes to the log.
TEST_F(ContentPipelineTest, PictureThatFailsReportsItsKindAndNoLoad) {
  productAnswer = [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"json({"id": 5, "images": [{"src": ")json" + shop.Url("/images/missing.jpg") + R"json("}]})json",
                    "application/json");
  };
  Load(std::string("5"), std::string("1"), {0, 0, 0});
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1], "error " + Dict::Error::PICTURE_NOT_FOUND);
  EXPECT_TRUE(log.Contains("HTTP/1.1 404 Not Found"));
  EXPECT_EQ(loader->GetObject().localScale, (Vector3{1, 1, 1}));
}

TEST_F(ContentPipelineTest, UnknownExtensionIsReportedAndTheLoadStillCompletes) {
  productAnswer = [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"json({"id": 5, "images": [{"src": "https://shop.example/a.JPG"}]})json", "application/json");
  };
  Load(std::string("5"), std::string("1"), {0, 0, 0});
  EXPECT_EQ(events, (std::vector<std::string>{"start", "error Error:ContentError", "load"}));
  EXPECT_TRUE(log.Contains("Unknown extension 'JPG'."));
}

TEST_F(ContentPipelineTest, SizeGivenByItsHeightAloneKeepsTheDisplayVisible) {
  productAnswer = [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"json({"id": 5, "images": [{"src": ")json" + shop.Url("/images/812.png") + R"json("}]})json",
                    "application/json");
  };
  Load(std::string("5"), std::nullopt, {0, 0.9f, 0});
  EXPECT_EQ(events.back(), "load");
  // 1000 x 1500 picture, 0.9 m high: 0.6 m wide.
  EXPECT_NEAR(loader->GetObject().localScale.x, 0.6f, 1e-6);
}

// The sizes the visitor chooses from: every variation with a size and a price, from every page,
// smallest area first; the page the load walked is not asked for again.
TEST_F(ContentPipelineTest, SizesAreEverySoldVariationFromEveryPageSmallestFirst) {
  Load(std::string("812"), std::nullopt, {0.2f, 0.3f, 0});
  ASSERT_EQ(events, (std::vector<std::string>{"start", "load"}));
  EXPECT_TRUE(loader->Sizes().empty());  // page 2 is not walked yet
  int told = 0;
  auto sizes = loader->OnSizes.Subscribe([&] { ++told; });
  loader->LoadSizes();
  Testing::StepUntil(engine, [&] { return told > 0; });
  loader->LoadSizes();  // all known: told at once, nothing asked
  EXPECT_EQ(told, 2);
  std::vector<std::string> listed;
  for (const auto& size : loader->Sizes())
    listed.push_back(size.variationID + " " + Platform::FormatFloat(size.dimensions.x * 100) + "x" +
                     Platform::FormatFloat(size.dimensions.y * 100) + " " + Platform::FormatFloat(size.price));
  EXPECT_EQ(listed, (std::vector<std::string>{"900 20x30 20.5", "901 21x31 21.5", "902 22x32 22.5", "903 23x33 23.5",
                                              "904 24x34 24.5", "905 25x35 25.5", "906 35x50 26.5"}));
  const auto targets = Targets();
  EXPECT_EQ(std::count(targets.begin(), targets.end(), "/wp-json/wc/v3/products/812/variations?per_page=100"), 1);
  EXPECT_EQ(std::count(targets.begin(), targets.end(), "/wp-json/wc/v3/products/812/variations?per_page=100&page=2"),
            1);
}

TEST_F(ContentPipelineTest, ChosenSizeIsANewRecordOnTheSamePlaceAndWorksWithTheShopGone) {
  Load(std::string("812"), std::nullopt, {0.35f, 0.5f, 0});
  ASSERT_EQ(events.back(), "load");
  const ContentPtr before = loaded;
  const Content kept = *before;
  Platform::Object& display = loader->GetObject();
  display.SetPosition({0.4f, 1.5f, 2.5f});
  display.SetRotation(Platform::Quaternion::Euler(0, 30, 0));
  // The sizes are known; then the network goes (the client first, so no kept-alive connection
  // holds the server's stop back).
  engine.GetServices().http.reset();
  shop.Stop();
  ContentPtr chosen;
  auto chose = loader->OnSizeChosen.Subscribe([&](const ContentPtr& c) { chosen = c; });
  EXPECT_FALSE(loader->ChooseSize("999"));  // not sold
  ASSERT_TRUE(loader->ChooseSize("906"));
  Testing::StepUntil(engine, [&] { return !loader->ChoosingSize(); });
  ASSERT_TRUE(chosen);
  EXPECT_NE(chosen, before);
  EXPECT_EQ(*before, kept);  // the record a favourite may hold is not changed under it
  EXPECT_EQ(chosen->variationID, "906");
  EXPECT_FLOAT_EQ(chosen->price, 26.5f);
  EXPECT_EQ(chosen->webPage, "https://shop.example/v/906");
  EXPECT_EQ(chosen->title, "Zomeravond");
  EXPECT_NEAR(chosen->dimensions.x, 0.35f, 1e-6);
  EXPECT_NEAR(chosen->dimensions.y, 0.5f, 1e-6);
  EXPECT_EQ(loader->GetContent(), chosen);
  EXPECT_NEAR(display.localScale.x, 0.35f, 1e-6);
  EXPECT_NEAR(display.Position().x, 0.4f, 1e-6);
  EXPECT_NEAR(display.Rotation().EulerAngles().y, 30, 1e-3);
}

TEST_F(ContentPipelineTest, SizeWhosePictureFailsShowsTheErrorAndKeepsTheSizeOnTheWall) {
  variationsAnswer = R"json([{"id": 1, "price": "10", "attributes": )json" + Attributes(70, 100, false) +
                     R"json(}, {"id": 2, "price": "20", "image": {"src": ")json" + shop.Url("/images/missing.png") +
                     R"json("}, "attributes": )json" + Attributes(35, 50, false) + "}]";
  Load(std::string("812"), std::nullopt, {0.7f, 1.0f, 0});
  ASSERT_EQ(events.back(), "load");
  const ContentPtr before = loaded;
  const auto texture = loader->GetTexture();
  ASSERT_TRUE(loader->ChooseSize("2"));
  Testing::StepUntil(engine, [&] { return !loader->ChoosingSize(); });
  EXPECT_EQ(events.back(), "error " + Dict::Error::PICTURE_NOT_FOUND);
  EXPECT_EQ(loader->GetContent(), before);
  EXPECT_EQ(loader->GetTexture(), texture);
  EXPECT_NEAR(loader->GetObject().localScale.x, 0.7f, 1e-6);
  // And the next choice still works.
  ASSERT_TRUE(loader->ChooseSize("1"));
}

// A large JPEG (its 1/8 preview rounds to 376 x 251, so its proportions differ from the
// picture's) on a slow line, whose full decode waits at a gate the test opens, so the frames in
// between show.
class PicturePreviewTest : public ContentPipelineTest {
 protected:
  static constexpr int kWidth = 3001, kHeight = 2001;

  PicturePreviewTest() {
    static const auto jpeg = Testing::EncodeJpeg(Testing::Quadrants(kWidth, kHeight));
    shop.server.Get("/images/large.jpg", [](const httplib::Request&, httplib::Response& res) {
      auto body = std::make_shared<const std::string>(jpeg.begin(), jpeg.end());
      Testing::AnswerSlowly(res, body, "image/jpeg", body->size() / 16 + 1, std::chrono::milliseconds(15));
    });
    // Product 5 has the large JPEG, any other the small PNG.
    productAnswer = [this](const httplib::Request& req, httplib::Response& res) {
      const std::string picture = req.matches[1] == "5" ? "/images/large.jpg" : "/images/812.png";
      res.set_content(R"json({"id": 5, "images": [{"src": ")json" + shop.Url(picture) + R"json("}]})json",
                      "application/json");
    };
    Platform::Desktop::CurlHttpOptions options;
    options.decodeTextureStream = [this](Platform::Desktop::ByteStream& bytes,
                                         const Platform::Desktop::TextureDecodeOptions& limits) {
      gate.Arrive();
      if (failFullDecode)
        return Platform::Desktop::TextureDecodeResult(Platform::Unexpected("Could not decode JPEG picture: gone"));
      return Platform::Desktop::DecodeJpegStream(bytes, limits);
    };
    engine.GetServices().http = std::make_shared<Platform::Desktop::CurlHttpClient>(engine.Queue(), options);
    // What the renderer, the window and the screenshot would find on the canvas after each frame.
    frames = engine.OnAfterFrame.Subscribe([this] { shown.push_back(CanvasTexture()); });
  }
  ~PicturePreviewTest() override { gate.Open(); }

  std::shared_ptr<const Platform::Texture> CanvasTexture() {
    return Canvas().GetComponent<Platform::MeshRenderer>()->material.mainTexture;
  }
  long Count(const std::string& line) {
    const auto texts = log.Texts();
    return std::count(texts.begin(), texts.end(), line);
  }

  Testing::Gate gate;
  std::atomic<bool> failFullDecode{false};
  std::vector<std::shared_ptr<const Platform::Texture>> shown;
  Platform::ScopedConnection frames;
};

TEST_F(PicturePreviewTest, PreviewIsOnTheWallAtTheTrueWidthUntilTheFullTextureReplacesIt) {
  Load(std::string("5"), std::nullopt, {0.6f, 0, 0});
  ASSERT_EQ(events, (std::vector<std::string>{"start", "load"}));
  const auto preview = CanvasTexture();
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->width, 376);
  EXPECT_EQ(preview->height, 251);
  // The top of the picture: the preview is of the part that had come.
  EXPECT_TRUE(Testing::Near(Testing::PixelAt(*preview, 376 / 4, 251 / 8), Testing::kTopLeft, 40));
  EXPECT_EQ(Canvas().localScale.y, float(kHeight) / float(kWidth));  // the picture's, not the preview's
  EXPECT_EQ(loader->GetObject().localScale, (Vector3{0.6f, 0.6f, 0.6f}));
  EXPECT_TRUE(loader->AwaitsFullPicture());

  ASSERT_TRUE(gate.WaitForArrival());
  gate.Open();
  ASSERT_TRUE(Testing::StepUntil(engine, [&] { return CanvasTexture() != preview; }));
  const auto full = CanvasTexture();
  ASSERT_TRUE(full);
  EXPECT_EQ(full->width, kWidth);
  EXPECT_EQ(full->height, kHeight);
  EXPECT_EQ(loader->GetTexture(), full);
  EXPECT_FALSE(loader->AwaitsFullPicture());
  engine.RunFrames(3);

  // Every frame: nothing before the picture came, then the preview, then the full texture.
  const auto first = std::find_if(shown.begin(), shown.end(), [](const auto& t) { return t != nullptr; });
  ASSERT_NE(first, shown.end());
  const auto replaced = std::find(first, shown.end(), full);
  EXPECT_TRUE(std::all_of(first, replaced, [&](const auto& t) { return t == preview; }));
  EXPECT_TRUE(std::all_of(replaced, shown.end(), [&](const auto& t) { return t == full; }));
  EXPECT_EQ(std::distance(replaced, shown.end()), 4);
  // The flow's own lines and events once, as without a preview.
  EXPECT_EQ(events, (std::vector<std::string>{"start", "load"}));
  EXPECT_EQ(Count("Texture downloaded."), 1);
  EXPECT_EQ(Count("DynamicContent loaded."), 1);
  EXPECT_EQ(
      Count("Setting DynamicCanvas scale to (1, " + Platform::FormatFloat(float(kHeight) / float(kWidth)) + ", 1)"), 1);
}

TEST_F(PicturePreviewTest, FailedFullDecodeLeavesThePreviewAndSaysSo) {
  failFullDecode = true;
  Load(std::string("5"), std::nullopt, {0.6f, 0, 0});
  const auto preview = CanvasTexture();
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->width, 376);
  gate.Open();
  const std::string line =
      "The full picture could not be made, its preview stays on the canvas: "
      "Could not decode JPEG picture: gone";
  ASSERT_TRUE(Testing::StepUntil(engine, [&] { return log.Contains(line); }));
  engine.RunFrames(3);
  EXPECT_EQ(CanvasTexture(), preview);
  EXPECT_EQ(loader->GetTexture(), preview);
  EXPECT_TRUE(std::all_of(std::find(shown.begin(), shown.end(), preview), shown.end(),
                          [&](const auto& t) { return t == preview; }));
  // The artwork loaded and stays placeable: no error panel for a picture on the wall.
  EXPECT_EQ(events, (std::vector<std::string>{"start", "load"}));
  EXPECT_EQ(log.Texts(LogLevel::Error), std::vector<std::string>{line});
}

TEST_F(PicturePreviewTest, ANewLoadDropsThePendingFullTexture) {
  Load(std::string("5"), std::nullopt, {0.6f, 0, 0});
  const auto preview = CanvasTexture();
  ASSERT_TRUE(preview);
  ASSERT_TRUE(gate.WaitForArrival());
  loader->LoadDynamicContent(std::string("6"), std::nullopt, {0.6f, 0, 0});  // the small PNG: no preview
  gate.Open();  // the old texture is made only now, after the new load began
  ASSERT_TRUE(Testing::StepUntil(engine, [&] { return loader->RunningTasks() == 0; }));
  engine.RunFrames(5);
  const auto png = CanvasTexture();
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, 1000);
  EXPECT_EQ(Canvas().localScale, (Vector3{1, 1.5f, 1}));
  EXPECT_EQ(Count("Texture downloaded."), 2);
}

}  // namespace
}  // namespace Pelmora
