/*
 * Follows a favourite toggle from a tap on its buttons to the stored list, with scenes built in
 * code and frames run by hand. The shared fixture puts a memory store behind the favourites and a
 * listener on the toggle's events, so that a test can compare the visual shown, the events heard,
 * the favourites held and the writes made. Loading only builds the scene; the toggle applies its
 * configured state in the first Step and raises an event for it. Tests that look at later events
 * therefore step once and clear the listener before they tap. Where a confirmation text is set,
 * the tap opens a dialog under the UI root and the change waits for its answer.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "favourites/Dialog.h"
#include "favourites/FavouriteToggle.h"
#include "favourites/Favourites.h"
#include "favourites/MemoryStore.h"
#include "support/FrameHook.h"

namespace Pelmora {
namespace {

using namespace FavouriteToggleNames;
using namespace DialogNames;

using Platform::Handle;
using Platform::LogLevel;
using Platform::Object;
using Strings = std::vector<std::string>;
using Testing::FrameHook;

// A scene listener on the toggle's events.
class Listener : public Platform::Component {
 public:
  // Both events go into one list, so a test checks their order and number as well as their kind.
  Strings heard;
  void On() { heard.push_back("on"); }
  void Off() { heard.push_back("off"); }
};

// With the defaults, Record("812") gives the key 812,815-0.5x0.7x0 that a log check below spells
// out, so these values and that text have to change together.
ContentPtr Record(std::string id, std::string variationID = "815") {
  auto content = std::make_shared<Content>();
  content->id = std::move(id);
  content->variationID = std::move(variationID);
  content->dimensions = {0.5f, 0.7f, 0};
  return content;
}

// A text for one direction makes a tap in that direction ask first; the two are independent.
FavouriteToggleOptions Options(bool state, std::optional<std::string> confirmAdd = std::nullopt,
                               std::optional<std::string> confirmRemove = std::nullopt) {
  FavouriteToggleOptions options;
  options.state = state;
  options.confirmAdd = std::move(confirmAdd);
  options.confirmRemove = std::move(confirmRemove);
  return options;
}

Platform::Button& ButtonOf(Object& object, const char* name) {
  return *object.FindChild(name)->GetComponent<Platform::Button>();
}

// "on" or "off" when exactly one visual shows, otherwise what is wrong.
std::string Shown(Object& toggleObject) {
  const bool on = toggleObject.FindChild(kStateON)->ActiveSelf();
  const bool off = toggleObject.FindChild(kStateOFF)->ActiveSelf();
  if (on != off) return on ? "on" : "off";
  // Both flags are equal here, so either one tells the two failures apart.
  return on ? "both" : "neither";
}

struct FavouriteToggleTest : Testing::AppTest {
  // Member initialisers run before this body, so the store declared further down already exists
  // here.
  FavouriteToggleTest() {
    Favourites::SetStore(store);
    // This run's (empty) stored list is read, as a scene's first query would.
    Favourites::init();
  }

  // A UI root "UI" (a canvas unless told otherwise) with the favourite toggle, the toggle's
  // events wired in the scene to a listener, and a frame hook.
  void Load(FavouriteToggleOptions options = {}, ContentPtr content = nullptr, bool canvas = true) {
    // The options and content are captured by value because the scene builder stays in the
    // catalogue after Load returns. A test may call Load again under the same name, and the
    // pointers set here then refer to the new scene's components.
    engine.Catalogue().Add("S", [=, this](Platform::Scene& scene) {
      auto& ui = scene.CreateRoot("UI");
      if (canvas) ui.AddComponent<Platform::Canvas>();
      toggle = &CreateFavouriteToggle(ui, options);
      // This comes before the toggle's first frame, so the configured state is still applied on
      // top of what the content shows.
      if (content) toggle->SetContent(content);
      auto& hooks = scene.CreateRoot("Hooks");
      listener = &hooks.AddComponent<Listener>();
      hook = &hooks.AddComponent<FrameHook>();
      toggle->OnStateON.Add(*listener, &Listener::On);
      toggle->OnStateOFF.Add(*listener, &Listener::Off);
    });
    engine.LoadScene("S");
  }
  Object& UI() { return *engine.CurrentScene()->FindRoot("UI"); }
  Object& ToggleObject() { return toggle->GetObject(); }
  bool Tap(const char* visual) { return ButtonOf(ToggleObject(), visual).Tap(); }
  // The qualified name is needed: inside the fixture, this member hides the free function of the
  // same name.
  std::string Shown() { return ::Pelmora::Shown(ToggleObject()); }
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  bool Logged(const std::string& prefix) {
    for (const auto& text : log.Texts())
      if (text.rfind(prefix, 0) == 0) return true;
    return false;
  }

  std::shared_ptr<Testing::MemoryStore> store = std::make_shared<Testing::MemoryStore>();
  // The scene owns these three objects. The pointers are null until Load and must not be used once
  // that scene is gone.
  FavouriteButton* toggle = nullptr;
  Listener* listener = nullptr;
  FrameHook* hook = nullptr;
};

TEST_F(FavouriteToggleTest, FirstFrameAppliesTheStateSettingAndTellsOnlyTheScene) {
  auto favourite = Record("812");
  Favourites::AddFavourite(favourite);
  struct Case {
    bool state;
    ContentPtr content;  // shows the opposite of `state` until the first frame
  };
  // Each case makes the first frame flip the visual: the stored favourite shows on and must turn
  // off, while 900 is no favourite, shows off and must turn on. A setting that was ignored would
  // leave the wrong visual.
  for (const Case& c : {Case{false, favourite}, Case{true, Record("900")}}) {
    SCOPED_TRACE(c.state);
    Load(Options(c.state), c.content);
    // The setup has already added a favourite, so only writes beyond this number count against the
    // first frame.
    const int saves = store->saves;
    log.Clear();
    engine.Step();
    EXPECT_EQ(Shown(), c.state ? "on" : "off");
    EXPECT_EQ(listener->heard, Strings{c.state ? "on" : "off"});
    EXPECT_EQ(store->saves, saves);
    EXPECT_FALSE(Logged("Adding Favourite") || Logged("Removing Favourite"));
    EXPECT_EQ(Favourites::GetFavourites(), std::vector<ContentPtr>{favourite});
  }
}

TEST_F(FavouriteToggleTest, WithoutTemplatesOneTapSwitchesAndNotifiesAtOnce) {
  auto content = Record("812");
  Load({}, content);
  engine.Step();
  listener->heard.clear();

  EXPECT_TRUE(Tap(kStateOFF));
  EXPECT_EQ(Shown(), "on");
  EXPECT_EQ(listener->heard, Strings{"on"});
  EXPECT_TRUE(log.Contains("Adding Favourite key 812,815-0.5x0.7x0"));
  // Comparing these pointers compares addresses, so the list must hold the very object given to
  // the toggle, not an equal one.
  EXPECT_EQ(Favourites::GetFavourites(), std::vector<ContentPtr>{content});
  EXPECT_NE(store->entries.at("favourites").find("\"id\":\"812\""), std::string::npos);
  EXPECT_FALSE(Tap(kStateOFF));  // hidden now

  EXPECT_TRUE(Tap(kStateON));
  EXPECT_EQ(Shown(), "off");
  EXPECT_EQ(listener->heard, (Strings{"on", "off"}));
  EXPECT_TRUE(Favourites::GetFavourites().empty());
  // Taking off the last favourite leaves an entry with an empty array; at() would throw if the
  // entry itself were removed.
  EXPECT_EQ(store->entries.at("favourites"), "[]");
}

TEST_F(FavouriteToggleTest, WithoutContentTheToggleTakesNoTapUntilAnArtworkComes) {
  Load();
  engine.Step();
  Tap(kStateOFF);
  EXPECT_EQ(Shown(), "off");
  // The listener was not cleared here, so the single "off" is the first frame's. A second entry
  // would mean that the tap raised an event.
  EXPECT_EQ(listener->heard, (Strings{"off"}));
  EXPECT_EQ(store->saves, 0);
  EXPECT_FALSE(Logged("Adding Favourite") || Logged("Removing Favourite"));

  toggle->SetContent(Record("812"));
  Tap(kStateOFF);
  EXPECT_EQ(Shown(), "on");
  EXPECT_EQ(store->saves, 1);
}

// An answer given by tapping the dialog's own button, during a frame or between frames.
struct Answer {
  const char* button;
  bool inFrame;
};
struct FavouriteToggleConfirmTest : FavouriteToggleTest, ::testing::WithParamInterface<Answer> {};

TEST_P(FavouriteToggleConfirmTest, DialogAsksFirstAndIsGoneAfterTheAnswer) {
  const char* button = GetParam().button;
  const bool inFrame = GetParam().inFrame;
  // One side has to be a std::string, since comparing two C strings would compare their addresses.
  const bool yes = std::string(button) == kYes;
  auto content = Record("812");
  Load(Options(false, "Add to favourites?"), content);
  engine.Step();
  listener->heard.clear();

  ASSERT_TRUE(Tap(kStateOFF));
  // The template under the toggle and the dialog under the UI root have the same name, so the
  // parent searched decides which is found. A handle is used because it turns false when the
  // object is destroyed, where a raw pointer would dangle.
  Handle<Object> dialog = UI().FindChild(kConfirmON);
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->ActiveSelf());
  EXPECT_EQ(dialog->FindChild(DialogNames::kText)->GetComponent<Platform::Text>()->text, "Add to favourites?");
  EXPECT_FALSE(ToggleObject().FindChild(kConfirmON)->ActiveSelf());  // the template stays hidden
  EXPECT_EQ(Shown(), "off");
  EXPECT_TRUE(listener->heard.empty());

  if (inFrame) {
    // The lambda refers to locals of this test, which is sound because the Step below runs it
    // before they go out of scope.
    hook->once = [&] { ButtonOf(*dialog, button).Tap(); };
  } else {
    ASSERT_TRUE(ButtonOf(*dialog, button).Tap());
    // An answer between frames hides the dialog at once, but the object itself lives until the
    // next Step.
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->ActiveSelf());
  }
  engine.Step();
  EXPECT_FALSE(dialog);
  EXPECT_EQ(UI().FindChild(kConfirmON), nullptr);

  EXPECT_EQ(Shown(), yes ? "on" : "off");
  EXPECT_EQ(listener->heard, yes ? Strings{"on"} : Strings{});
  EXPECT_EQ(Favourites::IsFavourite(*content), yes);
  EXPECT_EQ(store->saves, yes ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, FavouriteToggleConfirmTest,
                         ::testing::Values(Answer{kYes, true}, Answer{kYes, false}, Answer{kNo, true},
                                           Answer{kNo, false}),
                         [](const auto& info) {
                           // Google Test requires unique names of letters, digits and underscores,
                           // so the button names must keep to those characters.
                           return std::string(info.param.button) + (info.param.inFrame ? "InFrame" : "BetweenFrames");
                         });

TEST_F(FavouriteToggleTest, SetContentShowsAFavouriteQuietlyAndConfirmedRemovalTakesIt) {
  auto content = Record("812");
  Favourites::AddFavourite(content);
  Load(Options(false, std::nullopt, "Remove from favourites?"));
  engine.Step();
  const int saves = store->saves;
  log.Clear();

  // The toggle has already started as off, so turning on can only come from finding this content
  // among the favourites.
  toggle->SetContent(content);
  EXPECT_EQ(Shown(), "on");
  EXPECT_EQ(listener->heard, Strings{"off"});  // only the first frame's
  EXPECT_EQ(store->saves, saves);
  EXPECT_FALSE(Logged("Adding Favourite") || Logged("Removing Favourite"));

  Tap(kStateON);
  Handle<Object> dialog = UI().FindChild(kConfirmOFF);
  ASSERT_TRUE(dialog);
  // The removal takes effect within this tap; only the dialog object waits for the Step at the
  // end.
  ButtonOf(*dialog, kYes).Tap();
  EXPECT_EQ(Shown(), "off");
  EXPECT_EQ(listener->heard, (Strings{"off", "off"}));
  EXPECT_TRUE(Favourites::GetFavourites().empty());
  EXPECT_EQ(store->entries.at("favourites"), "[]");
  engine.Step();
  EXPECT_FALSE(dialog);
}

TEST_F(FavouriteToggleTest, WithoutACanvasNoDialogIsMadeAndNothingChanges) {
  Load(Options(false, "Add?"), Record("812"), /*canvas=*/false);
  engine.Step();
  listener->heard.clear();
  log.Clear();
  // Counted after the first frame, so that any difference later comes from the tap.
  const std::size_t children = UI().Children().size();

  Tap(kStateOFF);
  // The log was cleared before the tap, so this demands exactly one info line and no other.
  EXPECT_EQ(log.Texts(LogLevel::Info), Strings{"Cannot instantiate dialog. No canvas found in parent."});
  EXPECT_EQ(UI().Children().size(), children);
  EXPECT_EQ(Shown(), "off");
  EXPECT_TRUE(listener->heard.empty());
  EXPECT_EQ(store->saves, 0);
}

TEST_F(FavouriteToggleTest, ACopiedToggleDrivesOnlyItsOwnVisualsAndDialogs) {
  auto content = Record("812");
  Load(Options(false, "Add?"), content);
  engine.Step();  // the original has started and listens
  Object& copy = Platform::Instantiate(ToggleObject(), UI());
  copy.name = "Copy";
  auto* copied = copy.GetComponent<FavouriteButton>();
  ASSERT_NE(copied, nullptr);
  // References inside the copied tree must point at the copy's own children. If they still led to
  // the original, a tap on the copy would switch the original's visuals.
  EXPECT_EQ(&copied->stateON->GetObject(), copy.FindChild(kStateON));
  EXPECT_EQ(&copied->stateOFF->GetObject(), copy.FindChild(kStateOFF));
  EXPECT_EQ(copied->confirmON.get(), copy.FindChild(kConfirmON));
  EXPECT_EQ(copied->content, content);  // shared, not copied
  // The copy needs a first frame of its own, and the event that may raise is cleared before the
  // tap.
  engine.Step();
  listener->heard.clear();

  ASSERT_TRUE(ButtonOf(copy, kStateOFF).Tap());
  Handle<Object> dialog = UI().FindChild(kConfirmON);
  ASSERT_TRUE(dialog);
  ButtonOf(*dialog, kYes).Tap();
  EXPECT_EQ(::Pelmora::Shown(copy), "on");
  // The original holds the same content, now a favourite, yet still shows off: the tap on the copy
  // does not refresh it.
  EXPECT_EQ(Shown(), "off");
  // Scene actions that point outside the copied tree keep their target.
  EXPECT_EQ(listener->heard, Strings{"on"});
  EXPECT_EQ(Favourites::GetFavourites().size(), 1u);
}

TEST_F(FavouriteToggleTest, ADestroyedToggleNoLongerListensToItsButtons) {
  engine.Catalogue().Add("S", [](Platform::Scene& scene) {
    // The buttons sit outside the toggle's object so that they outlive it and can still be tapped.
    auto& visuals = scene.CreateRoot("Visuals");
    auto& toggle = scene.CreateRoot("Toggle").AddComponent<ToggleButton>();
    toggle.stateON = &visuals.AddChild(kStateON).AddComponent<Platform::Button>();
    toggle.stateOFF = &visuals.AddChild(kStateOFF).AddComponent<Platform::Button>();
  });
  engine.LoadScene("S");
  engine.Step();
  Object& visuals = *engine.CurrentScene()->FindRoot("Visuals");
  engine.Destroy(*engine.CurrentScene()->FindRoot("Toggle"));
  // The button still accepts the tap, so the unchanged visual below shows that no handler of the
  // destroyed toggle ran.
  EXPECT_TRUE(ButtonOf(visuals, kStateOFF).Tap());
  EXPECT_EQ(::Pelmora::Shown(visuals), "off");
}

TEST_F(FavouriteToggleTest, DialogTellsItsAnswerOnceThenHides) {
  engine.Catalogue().Add(
      "S", [](Platform::Scene& scene) { CreateDialogTemplate(scene.CreateRoot("UI"), "Dialog", "Sure?"); });
  engine.LoadScene("S");
  Object& object = *UI().FindChild("Dialog");
  auto& dialog = *object.GetComponent<Dialog>();
  Strings answers;
  dialog.Show([&](const std::string& answer) { answers.push_back(answer); });
  EXPECT_TRUE(object.ActiveSelf());
  ButtonOf(object, kNo).Tap();
  EXPECT_FALSE(object.ActiveSelf());
  // Called directly because a hidden button refuses taps. The dialog has had its answer, so this
  // second one must reach nobody.
  dialog.RespondYes();
  EXPECT_EQ(answers, Strings{Dialog::ANSWER_NO});

  // A subscriber may destroy the dialog outright while it is being answered.
  Handle<Object> handle = &object;
  dialog.Show([&](const std::string& answer) {
    answers.push_back(answer);
    engine.Destroy(*handle);
  });
  // The subscriber destroys the dialog while this call is still running on it, so the call cannot
  // count on the dialog existing once the subscriber returns.
  dialog.ProvideAnswer(Dialog::ANSWER_YES);
  EXPECT_FALSE(handle);
  // The words are spelled out here, so changing the value of either answer constant fails this
  // check.
  EXPECT_EQ(answers, (Strings{"no", "yes"}));
}

}  // namespace
}  // namespace Pelmora
