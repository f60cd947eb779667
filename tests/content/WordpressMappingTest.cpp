/*
 * Drives the WordPress media and post loaders over real HTTP against a small site on the loopback
 * address and checks the record that comes out. A test fills in the JSON answer, then calls Load,
 * which puts a loader in a scene, starts it and steps the engine until its tasks are done. Load
 * and error callbacks append to one list in the order they fire, so a test compares the whole
 * sequence and not just the last outcome. The answer must be set before Load, because the site
 * serves whatever the strings hold when the request comes in.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "content/ContentDisplay.h"
#include "content/WordpressDynamicContent.h"
#include "platform/desktop/curl/CurlHttpClient.h"
#include "support/Loopback.h"
#include "support/PictureFiles.h"
#include "support/RealData.h"

namespace Pelmora {
namespace {

// The real answer with its media address pointed at the test site.
std::string WithSourceUrl(std::string json, const std::string& url) {
  // The space after the colon is part of the match, so a compact answer without it comes back
  // unchanged.
  const std::string key = "\"source_url\": \"";
  const auto at = json.find(key);
  if (at == std::string::npos) return json;
  const auto start = at + key.size();
  // The length runs up to the next quote: for "source_url": "abc" it replaces the three characters
  // abc and leaves both quotes in place.
  return json.replace(start, json.find('"', start) - start, url);
}

// A WordPress site on 127.0.0.1 whose media and post answers the test sets, with one picture.
class SiteFixture : public Testing::AppTest {
 protected:
  SiteFixture() {
    // The pattern's first group picks the answer and the second, the id, is ignored: a request for
    // media 10 gets the same text as one for media 31.
    site.server.Get(R"(/wp-json/wp/v2/(media|posts)/(.+))",
                    [this](const httplib::Request& req, httplib::Response& res) {
                      res.set_content(req.matches[1] == "media" ? media : post, "application/json");
                    });
    site.server.Get("/uploads/canola.png", [](const httplib::Request&, httplib::Response& res) {
      const auto png = Testing::EncodePng(Testing::Quadrants(40, 30));
      res.set_content(std::string(png.begin(), png.end()), "image/png");
    });
    site.Start();
    engine.GetServices().http = std::make_shared<Platform::Desktop::CurlHttpClient>(engine.Queue());
  }
  ~SiteFixture() override {
    // The HTTP client is dropped before the site stops, the reverse of the order in the
    // constructor.
    engine.GetServices().http.reset();
    site.Stop();
  }

  // Registers the scene, enters it and runs one load to its end. It does not clear the events, so
  // a test that loads more than once has to do that itself.
  template <class Loader>
  void Load(const std::string& endpoint, const std::string& id) {
    engine.Catalogue().Add("Content", [this, endpoint](Platform::Scene& scene) {
      auto& loader = CreateContentDisplay(scene.CreateRoot("Artwork")).AddComponent<Loader>();
      // The "{0}" stays in the template as the place for the id that LoadDynamicContent gets
      // below.
      loader.urlTemplate = site.Url("/wp-json/wp/v2/" + endpoint + "/{0}");
      subscriptions.push_back(loader.OnLoad.Subscribe([this](const ContentPtr& c) {
        events.push_back("load");
        loaded = c;
      }));
      subscriptions.push_back(
          loader.OnError.Subscribe([this](const std::string& e) { events.push_back("error " + e); }));
      // The member has the base type, so tests can question either kind of loader through it; it
      // points at the loader of the latest Load.
      this->loader = &loader;
    });
    engine.LoadScene("Content");
    engine.Step();  // a scene asked for while one runs comes in at the next frame
    loader->LoadDynamicContent(id, std::nullopt, {0, 0, 0});
    Testing::StepUntil(engine, [&] { return loader->RunningTasks() == 0; });
  }

  Testing::LoopbackServer site;
  std::string media, post;
  DynamicContent* loader = nullptr;
  std::vector<std::string> events;
  ContentPtr loaded;
  std::vector<Platform::ScopedConnection> subscriptions;
};

TEST_F(SiteFixture, MediaItemBecomesAPictureWithItsBareTexts) {
  media = R"json({"id": 31, "title": {"rendered": "Canola <em>at dusk</em>"},
      "caption": {"rendered": "<p>Oil on linen.</p>"}, "link": "https://site.example/?attachment_id=31",
      "source_url": ")json" +
          site.Url("/uploads/canola.png") + R"json(", "media_type": "image"})json";
  Load<WordpressMediaDynamicContent>("media", "31");
  ASSERT_EQ(events, std::vector<std::string>{"load"});
  EXPECT_EQ(loaded->id, "31");
  EXPECT_EQ(loaded->title, "Canola at dusk");
  EXPECT_EQ(loaded->description, "Oil on linen.");
  EXPECT_EQ(loaded->webPage, "https://site.example/?attachment_id=31");
  EXPECT_EQ(loaded->articleCode, std::nullopt);
  EXPECT_EQ(loaded->price, 0);
  ASSERT_TRUE(loader->GetTexture());
  EXPECT_EQ(loader->GetTexture()->width, 40);
}

TEST_F(SiteFixture, MediaThatIsNoPictureOrNoRecordEndsInAnError) {
  struct Case {
    std::string answer;
    std::vector<std::string> events;
  };
  // The first answer gives an error and then still a load, in that order. The second is an array
  // where an object is due, and no load follows.
  const Case cases[] = {
      {R"json({"id": 32, "title": {"rendered": "Price list"}, "source_url": "https://site.example/list.pdf"})json",
       {"error Error:ContentError", "load"}},
      {R"json([{"id": 32}])json", {"error Error:InvalidServerResponse"}},
      // No file address: the pipeline's check for a picture speaks.
      {R"json({"id": 32, "title": {"rendered": "Nothing"}})json", {"error Error:ContentWithoutImage"}},
  };
  for (const Case& c : cases) {
    media = c.answer;
    events.clear();
    Load<WordpressMediaDynamicContent>("media", "32");
    EXPECT_EQ(events, c.events) << c.answer;
  }
}

TEST_F(SiteFixture, RealMediaAnswerMapsOntoTheRecord) {
  PELMORA_REAL_DATA_OR_SKIP(real, "wp-media.json");
  media = WithSourceUrl(real, site.Url("/uploads/canola.png"));
  Load<WordpressMediaDynamicContent>("media", "10");
  ASSERT_EQ(events, std::vector<std::string>{"load"});
  EXPECT_EQ(loaded->id, "10");  // a JSON number in the answer
  EXPECT_EQ(loaded->title, "REST API Client Fixture: Attachment");
  // The tags are gone but the line break after the paragraph stays, so the text is not trimmed.
  EXPECT_EQ(loaded->description, "A sample caption\n");
  EXPECT_EQ(loaded->webPage, "http://example.org/?attachment_id=10");
  EXPECT_EQ(loaded->src, site.Url("/uploads/canola.png"));
}

TEST_F(SiteFixture, PostNeverReachesTheMediaStep) {
  PELMORA_REAL_DATA_OR_SKIP(real, "wp-post.json");
  post = real;
  Load<WordpressPostDynamicContent>("posts", "4");
  EXPECT_EQ(events, std::vector<std::string>{"error Error:ContentWithoutImage"});
  EXPECT_TRUE(log.Contains("Response processing did not provide Content with a 'src' property."));
  // The missing line in the log shows that the load ended before the media was asked for; the
  // record itself is still filled, as the checks below show.
  EXPECT_FALSE(log.Contains("Loading content: "));
  ASSERT_TRUE(loader->GetContent());
  EXPECT_EQ(loader->GetContent()->id, "4");
  EXPECT_EQ(loader->GetContent()->title, "REST API Client Fixture: Post");
  EXPECT_EQ(loader->GetContent()->webPage, "http://example.org/?p=4");
}

TEST_F(SiteFixture, PostTitleKeepsItsMarkupAndAPostWithASourceUrlStillHasNoPicture) {
  // The address points at a picture that the site does serve, so the error can't come from a
  // failed download: the post mapping leaves src empty.
  post = R"json({"id": 5, "title": {"rendered": "A <b>bold</b> post"}, "link": "https://site.example/?p=5",
      "source_url": ")json" +
         site.Url("/uploads/canola.png") + R"json("})json";
  Load<WordpressPostDynamicContent>("posts", "5");
  EXPECT_EQ(events, std::vector<std::string>{"error Error:ContentWithoutImage"});
  EXPECT_EQ(loader->GetContent()->title, "A <b>bold</b> post");
  EXPECT_EQ(loader->GetContent()->src, std::nullopt);
}

}  // namespace
}  // namespace Pelmora
