#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "ar/ARController.h"
#include "favourites/Dialog.h"
#include "favourites/FavouriteListItem.h"
#include "favourites/FavouriteToggle.h"
#include "favourites/Favourites.h"
#include "favourites/FavouritesScreen.h"
#include "favourites/MemoryStore.h"
#include "support/FrameHook.h"
#include "support/HostileInputRow.h"
#include "support/TestHost.h"

namespace Pelmora {
namespace {

using Platform::Object;
namespace Names = FavouritesListObjects;
using Testing::FrameHook;

// The network layer with a count of the requests that still hold a transfer.
class CountingHttp final : public Platform::HttpClient {
 public:
  explicit CountingHttp(std::shared_ptr<Platform::HttpClient> inner) : inner_(std::move(inner)) {}
  std::unique_ptr<Platform::HttpTransfer> Start(const Platform::HttpRequestData& request, Finished finished) override {
    ++*live;
    return std::make_unique<Counted>(inner_->Start(request, std::move(finished)), live);
  }
  std::shared_ptr<int> live = std::make_shared<int>(0);

 private:
  struct Counted final : Platform::HttpTransfer {
    Counted(std::unique_ptr<Platform::HttpTransfer> t, std::shared_ptr<int> l)
        : inner(std::move(t)), live(std::move(l)) {}
    ~Counted() override {
      inner.reset();
      --*live;
    }
    std::unique_ptr<Platform::HttpTransfer> inner;
    std::shared_ptr<int> live;
  };
  std::shared_ptr<Platform::HttpClient> inner_;
};

class ListTest : public Testing::AppTest {
 protected:
  ListTest() {
    Favourites::SetStore(store);
    // Each preview is as wide as its name says and 30 px high; "slow" ones wait at the gate.
    previews.Start();
    engine.GetServices().http = http = std::make_shared<CountingHttp>(Testing::TestHttpClient(engine.Queue()));
    engine.Catalogue().Add("Favourites", [this](Platform::Scene& scene) {
      auto& ui = scene.CreateRoot("UI");
      ui.AddComponent<Platform::Canvas>();
      auto& app = ui.AddComponent<AppController>();
      app.contentScene = "Content";
      app.messages = &CreateMessagePanels(ui, {MessagePanelNames::kError, MessagePanelNames::kWarning});
      FavouritesListOptions options;
      options.confirmRemove = "Remove this favourite?";
      list = &CreateFavouritesList(ui, app, options);
      if (viewport) {
        // Rows of 300 points, the picture and the button placed in each.
        list->viewport = viewport;
        list->rowHeight = 300;
        Object& row = *list->rowTemplate;
        row.FindChild(Names::PREVIEW)->GetComponent<Platform::Image>()->screenRect = Platform::Rect{20, 20, 260, 260};
        row.FindChild(Names::OPEN)->GetComponent<Platform::Button>()->screenRect = Platform::Rect{700, 100, 170, 100};
      }
      hook = &scene.CreateRoot("Hooks").AddComponent<FrameHook>();
    });
    engine.Catalogue().Add("Content",
                           [](Platform::Scene& scene) { scene.CreateRoot("App").AddComponent<AppController>(); });
  }
  ~ListTest() override {
    engine.GetServices().http.reset();
    http.reset();
    previews.OpenGate();
    previews.Stop();
  }

  ContentPtr Favourite(std::string id, std::string variation, Platform::Vector3 size, const std::string& preview) {
    auto content = std::make_shared<Content>();
    content->id = std::move(id);
    content->variationID = std::move(variation);
    content->dimensions = size;
    content->src = previews.Url("/previews/" + preview);
    content->title = "Artwork " + *content->id;
    return content;
  }

  void Open() {
    engine.LoadScene("Favourites");
    // The list fills itself in its first frame, its rows start in the next.
    engine.RunFrames(2);
  }
  std::vector<FavouriteListItem*> Rows() const {
    std::vector<FavouriteListItem*> rows;
    for (const auto& row : list->Rows()) rows.push_back(dynamic_cast<FavouriteListItem*>(row.get()));
    return rows;
  }
  Object& Empty() { return *list->whenEmpty; }
  std::size_t ChildObjects() { return list->GetObject().Children().size(); }
  // Runs `step` inside the next frame, then lets the frame end.
  void InFrame(std::function<void()> step) {
    hook->once = std::move(step);
    engine.Step();
  }
  bool PreviewsShown() {
    for (auto* row : Rows())
      if (!row->image->sprite) return false;
    return true;
  }

  // Stores `count` favourites, the n-th (from 0) with the preview `preview(n)`.
  std::vector<ContentPtr> StoreMany(int count, const std::function<std::string(int)>& preview) {
    std::vector<ContentPtr> stored;
    for (int n = 0; n < count; ++n) {
      stored.push_back(Favourite(std::to_string(1000 + n), "", {0.5f, 0.5f, 0}, preview(n)));
      Favourites::AddFavourite(stored.back());
    }
    return stored;
  }
  std::size_t ActiveChildObjects() {
    std::size_t active = 0;
    for (const auto& child : list->GetObject().Children()) active += child->ActiveSelf();
    return active;
  }

  std::optional<Platform::Rect> viewport;  // set before Open: a list that scrolls
  std::shared_ptr<Testing::MemoryStore> store = std::make_shared<Testing::MemoryStore>();
  Testing::PreviewServer previews;
  std::shared_ptr<CountingHttp> http;
  FavouritesList* list = nullptr;
  FrameHook* hook = nullptr;
};

TEST_F(ListTest, EmptyStoreShowsOnlyThePlaceholder) {
  Open();
  EXPECT_TRUE(list->Rows().empty());
  EXPECT_TRUE(Empty().ActiveSelf());
  EXPECT_FALSE(list->GetObject().FindChild(Names::ROW)->ActiveSelf());
  EXPECT_EQ(ChildObjects(), 1u);  // the template
}

TEST_F(ListTest, RowsShowTheFavouritesInTheStoresOrderWithTheirPreviews) {
  const auto first = Favourite("812", "815", {0.5f, 0.7f, 0}, "60.png");
  const auto second = Favourite("901", "", {0.3f, 0.4f, 0}, "15.png");
  Favourites::AddFavourite(first);
  Favourites::AddFavourite(second);
  Open();
  ASSERT_EQ(Rows().size(), 2u);
  EXPECT_FALSE(Empty().ActiveSelf());
  EXPECT_EQ(Rows()[0]->GetFavourite(), first);
  EXPECT_EQ(Rows()[1]->GetFavourite(), second);
  EXPECT_TRUE(log.Contains("Loading FavouriteListItem 901, " + previews.Url("/previews/15.png")));
  ASSERT_TRUE(Testing::StepUntil(engine, [&] { return PreviewsShown(); }));
  EXPECT_EQ(Rows()[0]->image->sprite->width, 60);
  EXPECT_FLOAT_EQ(Rows()[0]->aspectRatioFitter->aspectRatio, 2.0f);
  EXPECT_FLOAT_EQ(Rows()[1]->aspectRatioFitter->aspectRatio, 0.5f);
  for (auto* row : Rows()) EXPECT_TRUE(row->favouriteButton->IsActiveAndEnabled());
  EXPECT_TRUE(Rows()[1]->favouriteButton->GetObject().FindChild(FavouriteToggleNames::kStateON)->ActiveSelf());
  EXPECT_EQ(*http->live, 0);  // every download released once shown
}

TEST_F(ListTest, PreviewsDownloadSideBySideAndARowThatGoesReleasesItsRequest) {
  Favourites::AddFavourite(Favourite("1", "", {}, "slow-20.png"));
  Favourites::AddFavourite(Favourite("2", "", {}, "slow-40.png"));
  Open();
  // Both requests reach the server while neither has been answered.
  ASSERT_TRUE(previews.WaitForArrival(2));
  EXPECT_EQ(*http->live, 2);
  engine.LoadScene("Content");
  engine.Step();
  EXPECT_EQ(*http->live, 0);
  previews.OpenGate();
  engine.RunFrames(5);
}

TEST_F(ListTest, PreviewThatFailsIsLoggedAndTheRowStaysWithoutPicture) {
  Favourites::AddFavourite(Favourite("812", "", {}, "missing.jpg"));
  Open();
  ASSERT_TRUE(Testing::StepUntil(engine, [&] { return *http->live == 0; }));
  EXPECT_TRUE(log.Contains("HTTP/1.1 404 Not Found"));
  ASSERT_EQ(Rows().size(), 1u);
  EXPECT_FALSE(Rows()[0]->image->sprite);
}

TEST_F(ListTest, OpeningARowPassesItsStoredIdVariationAndSize) {
  Favourites::AddFavourite(Favourite("812", "815", {0.5f, 0.7f, 0}, "20.png"));
  Favourites::AddFavourite(Favourite("901", "", {0.35f, 1.2f, 0}, "20.png"));
  Open();
  EXPECT_TRUE(Rows()[1]->mainButton->Tap());
  engine.Step();
  EXPECT_EQ(engine.CurrentSceneName(), "Content");
  EXPECT_EQ(ARController::loadID, "901");
  EXPECT_EQ(ARController::loadVariationID, "");
  EXPECT_EQ(ARController::loadDimensions, (Platform::Vector3{0.35f, 1.2f, 0}));
}

// The list follows the store: a removal confirmed in one row takes every size of its product,
// other rows included, and the last one leaves the placeholder.
TEST_F(ListTest, SwitchingARowOffTakesEverySizeOfItsProductAndTheLastShowsThePlaceholder) {
  Favourites::AddFavourite(Favourite("812", "815", {0.5f, 0.7f, 0}, "20.png"));
  const auto other = Favourite("901", "", {}, "20.png");
  Favourites::AddFavourite(other);
  Favourites::AddFavourite(Favourite("812", "816", {1.0f, 1.4f, 0}, "20.png"));
  Open();
  for (const std::size_t left : {1u, 0u}) {
    Object& toggle = Rows().front()->favouriteButton->GetObject();
    InFrame([&] { toggle.FindChild(FavouriteToggleNames::kStateON)->GetComponent<Platform::Button>()->Tap(); });
    auto dialogs = engine.CurrentScene()->FindComponents<Dialog>(false);
    ASSERT_EQ(dialogs.size(), 1u);
    auto* yes = dialogs[0]->GetObject().FindChild(DialogNames::kYes)->GetComponent<Platform::Button>();
    InFrame([&] { yes->Tap(); });
    engine.Step();
    ASSERT_EQ(Rows().size(), left);
    if (left) {
      EXPECT_EQ(Rows()[0]->GetFavourite(), other);
    }
    EXPECT_EQ(Empty().ActiveSelf(), left == 0);
  }
  EXPECT_TRUE(Favourites::GetFavourites().empty());
  EXPECT_EQ(store->entries.at(Favourites::STORE_KEY), "[]");
  engine.Step();
  // No row shows; the template stays.
  EXPECT_TRUE(list->GetObject().FindChild(Names::ROW));
  for (const auto& child : list->GetObject().Children()) EXPECT_FALSE(child->ActiveSelf()) << child->name;
}

TEST_F(ListTest, LoadingTwiceLeavesOnlyTheSecondLoadsRows) {
  const auto a = Favourite("1", "", {}, "20.png"), b = Favourite("2", "", {}, "20.png");
  Favourites::AddFavourite(a);
  Favourites::AddFavourite(b);
  Open();
  const Platform::Handle<UIListItem> oldRow = list->Rows()[1];
  InFrame([&] {
    list->Load({b});
    // A row of the first load that removes itself before it is gone leaves the new list alone.
    oldRow->Remove();
  });
  ASSERT_EQ(Rows().size(), 1u);
  EXPECT_EQ(Rows()[0]->GetFavourite(), b);
  EXPECT_EQ(list->Items(), std::vector<ListItem>{b});
  EXPECT_FALSE(Empty().ActiveSelf());
  EXPECT_EQ(ChildObjects(), 2u);  // the template and the one new row
}

TEST_F(ListTest, RowsThatCannotShowTheirItemSayWhy) {
  Open();
  const ListItem one = std::make_shared<int>(1), two = std::make_shared<int>(2);
  // A favourite row given something that is no content, then tapped.
  InFrame([&] { list->Load({one}); });
  engine.Step();
  EXPECT_EQ(log.Texts(Platform::LogLevel::Error), std::vector<std::string>{"Item is not Content."});
  Rows()[0]->mainButton->Tap();
  EXPECT_EQ(log.Texts(Platform::LogLevel::Error),
            (std::vector<std::string>{"Item is not Content.", "No favourite set to button."}));
  EXPECT_EQ(engine.CurrentSceneName(), "Favourites");

  // A template without a row component: one error line per element, the other parts stay.
  log.Clear();
  list->rowTemplate = &list->GetObject().AddChild("Bare");
  InFrame([&] { list->Load({one, two}); });
  EXPECT_EQ(log.Texts(Platform::LogLevel::Error).size(), 2u);
  EXPECT_TRUE(list->Rows().empty());
  EXPECT_FALSE(Empty().ActiveSelf());
  EXPECT_EQ(ChildObjects(), 3u);  // the bare template and its two copies
}

// 1,000 points of 300-point rows: four rows in view at a time, a fifth while one is half out.
TEST_F(ListTest, AScrollingListMakesOnlyTheRowsInViewAndReusesThemForTheFavouritesScrolledTo) {
  viewport = Platform::Rect{0, 0, 1080, 1000};
  // Each favourite's preview is as wide as 10 + its number, so a row shows whose picture it has.
  const auto stored = StoreMany(100, [](int n) { return std::to_string(10 + n) + ".png"; });
  Open();
  auto showsItsOwn = [&] {
    for (auto* row : Rows()) {
      const auto index = list->IndexOf(*row);
      if (!index || row->GetFavourite() != stored[*index]) return false;
      if (row->Preview() && row->Preview()->width != 10 + static_cast<int>(*index)) return false;
    }
    return true;
  };
  ASSERT_EQ(Rows().size(), 4u);
  EXPECT_EQ(list->Items().size(), 100u);
  ASSERT_TRUE(Testing::StepUntil(engine, [&] { return PreviewsShown(); }));
  EXPECT_TRUE(showsItsOwn());
  const std::size_t made = ChildObjects();

  for (const float offset : {150.0f, 4000.0f, 1e9f, 0.0f, 29000.0f - 1000.0f}) {
    list->ScrollTo(offset);
    // A reused row never shows the picture of the favourite it showed before.
    EXPECT_TRUE(showsItsOwn()) << offset;
    ASSERT_TRUE(Testing::StepUntil(engine, [&] { return PreviewsShown(); })) << offset;
    EXPECT_TRUE(showsItsOwn()) << offset;
    EXPECT_LE(Rows().size(), 5u);
    EXPECT_EQ(ActiveChildObjects(), Rows().size());
  }
  EXPECT_LE(ChildObjects(), made + 1);  // the rows of the first screen, and one more at most
  // The end: the last favourite's row sits on the viewport's foot, its parts moved with it.
  list->ScrollTo(list->MaxScroll());
  EXPECT_FLOAT_EQ(list->MaxScroll(), 100 * 300 - 1000);
  FavouriteListItem* last = Rows().back();
  EXPECT_EQ(list->IndexOf(*last), 99u);
  EXPECT_FLOAT_EQ(last->image->screenRect->y, 20);
  EXPECT_FLOAT_EQ(last->mainButton->screenRect->y, 100);
  // The row above it, 300 points up.
  EXPECT_FLOAT_EQ(Rows()[Rows().size() - 2]->image->screenRect->y, 320);
  Testing::HostileInputRow(1, "a long list of stored favourites (10,000 in the benchmark), opened and scrolled",
                           "only the rows in view are made, and reused as it scrolls");
}

TEST_F(ListTest, RowsOfOnePictureShareOneDownloadAndTextureThatGoWhenNoRowShowsThem) {
  viewport = Platform::Rect{0, 0, 1080, 1000};
  // Twenty favourites: the first ten of one picture, which the server holds back, then ten of another.
  StoreMany(20, [](int n) { return n < 10 ? "slow-40.png" : "41.png"; });
  Open();
  ASSERT_TRUE(previews.WaitForArrival(1));
  EXPECT_EQ(list->Previews()->RequestsStarted(), 1u);
  // Scrolled past before it came: the download is let go.
  list->ScrollTo(list->MaxScroll());
  engine.Step();
  EXPECT_EQ(list->Previews()->AddressesHeld(), 1u);
  ASSERT_TRUE(Testing::StepUntil(engine, [&] { return PreviewsShown(); }));
  EXPECT_EQ(*http->live, 0);
  previews.OpenGate();

  // The rows in view share one picture, decoded once.
  std::weak_ptr<const Platform::Texture> shared = Rows().front()->Preview();
  for (auto* row : Rows()) EXPECT_EQ(row->Preview(), shared.lock());
  EXPECT_EQ(list->Previews()->RequestsStarted(), 2u);
  // Back to the top: the first picture again, the second let go once no row shows it.
  list->ScrollTo(0);
  ASSERT_TRUE(Testing::StepUntil(engine, [&] { return PreviewsShown(); }));
  engine.Step();
  EXPECT_TRUE(shared.expired());
  EXPECT_EQ(list->Previews()->AddressesHeld(), 1u);
  EXPECT_EQ(Rows().front()->Preview()->width, 40);
  EXPECT_EQ(list->Previews()->RequestsStarted(), 3u);
  Testing::HostileInputRow(1, "many favourites of one picture",
                           "one request and one small texture per picture address, let go when no row shows it");
}

}  // namespace
}  // namespace Pelmora
