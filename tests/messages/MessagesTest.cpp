/*
 * Exercises the message panels as a user meets them: a panel is shown by type through Messages,
 * its button is tapped, and the panel's visibility, text and callbacks are checked. A button
 * without a callback of its own hides its panel and then reports the hiding; a button with one
 * runs just that callback.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "messages/MessagePanels.h"

namespace Pelmora {
namespace {

using namespace MessagePanelNames;

using Platform::Object;

// Loading the scene in the constructor builds an error and a warning panel and fills in the
// messages pointer. The scene owns what it points to, so it holds only while "S" stays loaded.
struct MessagesTest : Testing::AppTest {
  MessagesTest() {
    engine.Catalogue().Add("S", [this](Platform::Scene& scene) {
      messages = &CreateMessagePanels(scene.CreateRoot("UI"), {kError, kWarning});
    });
    engine.LoadScene("S");
  }
  // The helpers below go through this lookup, which does not check for a missing child, so pass
  // only the two types built above.
  Object& PanelObject(const char* type) { return *messages->GetObject().FindChild(type); }
  Message& PanelOf(const char* type) { return *PanelObject(type).GetComponent<Message>(); }
  void PressButton(const char* type) { PanelObject(type).FindChild("Button")->GetComponent<Platform::Button>()->Tap(); }
  std::string ButtonLabel(const char* type) { return PanelOf(type).buttonText->text; }

  Messages* messages = nullptr;
};

TEST_F(MessagesTest, ShownPanelCarriesTheTextAndAnXButtonThatHidesIt) {
  messages->ShowMessage(kError, std::string("Content not found."));
  EXPECT_TRUE(Testing::PanelShown(engine, kError));
  EXPECT_EQ(Testing::PanelText(engine, kError), "Content not found.");
  EXPECT_EQ(ButtonLabel(kError), "X");
  PressButton(kError);
  EXPECT_FALSE(Testing::PanelShown(engine, kError));
}

// A callback for the button takes the place of hiding, so a caller that wants the panel gone must
// hide it itself.
TEST_F(MessagesTest, OwnButtonCallbackRunsOnceAndLeavesThePanelShown) {
  int calls = 0;
  messages->ShowButtonMessage(kWarning, std::string("text"), std::string("HELP"), [&] { ++calls; });
  PressButton(kWarning);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(Testing::PanelShown(engine, kWarning));
  EXPECT_EQ(ButtonLabel(kWarning), "HELP");
}

TEST_F(MessagesTest, UnknownTypeIsLoggedWhenShownAndIgnoredWhenHidden) {
  messages->ShowButtonMessage("Notice", std::string("text"));
  EXPECT_EQ(log.Texts(Platform::LogLevel::Error), std::vector<std::string>{"No message of type 'Notice'."});
  log.Clear();
  // Hiding a type that has no panel is silent, unlike showing one.
  messages->HideMessage("Notice");
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_FALSE(Testing::PanelShown(engine, kError));
}

TEST_F(MessagesTest, DefaultButtonHidesThenCallsTheHideCallback) {
  std::vector<std::string> order;
  messages->ShowMessage(kError, std::string("x"),
                        [&] { order.push_back(Testing::PanelShown(engine, kError) ? "shown" : "hidden"); });
  PressButton(kError);
  EXPECT_EQ(order, std::vector<std::string>{"hidden"});
}

TEST_F(MessagesTest, HideMessagesHidesOnlyWhatIsShown) {
  int errorHides = 0, warningHides = 0;
  messages->ShowMessage(kError, std::string("e"), [&] { ++errorHides; });
  messages->ShowMessage(kWarning, std::string("w"), [&] { ++warningHides; });
  // Hides the warning on its own first; the count is then cleared so that only calls made by
  // HideMessages are counted.
  PanelOf(kWarning).Hide();
  warningHides = 0;
  std::vector<std::string> raised;
  // Subscribed after the warning was hidden, so the list holds just what HideMessages raises: the
  // error panel and not the warning.
  const auto hides = messages->OnHide.Subscribe([&](Message& m) { raised.push_back(m.GetObject().name); });
  messages->HideMessages();
  EXPECT_EQ(errorHides, 1);
  EXPECT_EQ(warningHides, 0);
  EXPECT_EQ(raised, std::vector<std::string>{kError});
}

TEST_F(MessagesTest, ShowingAShownPanelReplacesTextAndCallbacks) {
  int first = 0;
  messages->ShowButtonMessage(kError, std::string("one"), std::string("OK"), [&] { ++first; });
  // The second call gives no button, so the label returns to "X" and the first callback is
  // dropped: the press hides the panel and leaves the count at 0.
  messages->ShowMessage(kError, std::string("two"));
  EXPECT_EQ(Testing::PanelText(engine, kError), "two");
  EXPECT_EQ(ButtonLabel(kError), "X");
  PressButton(kError);
  EXPECT_EQ(first, 0);
  EXPECT_FALSE(Testing::PanelShown(engine, kError));
}

TEST_F(MessagesTest, PanelPressedBeforeItWasEverShownHidesItself) {
  // Activates the object directly, bypassing Messages, so no text or callback was ever set; the
  // button must still fall back to hiding.
  PanelObject(kError).SetActive(true);
  PanelOf(kError).InvokeButton();
  EXPECT_FALSE(Testing::PanelShown(engine, kError));
}

}  // namespace
}  // namespace Pelmora
