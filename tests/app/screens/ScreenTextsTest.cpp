#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "TestSupport.h"
#include "app/screens/Screens.h"
#include "ar/SizeChooser.h"
#include "messages/Dict.h"
#include "platform/ui/Widgets.h"

namespace Pelmora {
namespace {

// What a screen may show besides the dictionary's words: its symbols, which read the same in
// every language.
const std::set<std::string> kSymbols = {"i", "\u2039", "\u203a", "\u2665", "\u2661"};

// Whether `text` is `form` with a number (digits, "." and ",") for each "{n}".
bool Fills(std::string_view form, std::string_view text) {
  const auto placeholder = form.find('{');
  if (placeholder == std::string_view::npos) return form == text;
  if (text.substr(0, placeholder) != form.substr(0, placeholder)) return false;
  const auto close = form.find('}', placeholder);
  std::size_t digits = placeholder;
  while (digits < text.size() && std::string_view("0123456789.,").find(text[digits]) != std::string_view::npos)
    ++digits;
  return digits > placeholder && Fills(form.substr(close + 1), text.substr(digits));
}

// The texts made of a dictionary form and numbers: the size button and the size list's rows.
bool FilledTemplate(const std::string& text, Language language) {
  for (const std::string& key : {Dict::Label::SIZE_BUTTON, Dict::Label::SIZE_ROW})
    if (Fills(Dict::GetHumanReadable(key, language), text)) return true;
  return false;
}

class ScreenTexts : public Testing::AppTest, public ::testing::WithParamInterface<Language> {
 protected:
  // The AR view's size button and list as an artwork with two sizes makes them.
  void ShowTwoSizes(Language) {
    auto* chooser = engine.CurrentScene()->FindComponent<SizeChooser>();
    ASSERT_TRUE(chooser);
    auto shown = std::make_shared<Content>();
    shown->variationID = "2";
    shown->dimensions = {0.7f, 1.0f, 0};
    chooser->SetSizes({{"1", {0.3f, 0.4f, 0}, 89}, {"2", {0.7f, 1.0f, 0}, 249.5f}}, shown);
    chooser->Open();
    engine.RunFrames(1);
    EXPECT_EQ(chooser->RowTexts().size(), 2u);
  }
};

// Every text of every screen, shown or waiting to be (panels, dialogs, the empty state), is a
// text of the dictionary in the screens' language, and never a key.
TEST_P(ScreenTexts, EveryScreenSpeaksTheVisitorsLanguageAndShowsNoKey) {
  const Language language = GetParam();
  ScreenConfig config;
  config.settings.language = language;
  AddAppScenes(engine.Catalogue(), config);
  const ScreenSettings& s = config.settings;
  int texts = 0;
  for (const std::string& scene : {s.startScene, s.contentScene, s.browserScene, s.qrScene, s.favouritesScene}) {
    SCOPED_TRACE(scene);
    engine.LoadScene(scene);
    engine.RunFrames(2);
    if (scene == s.contentScene) ShowTwoSizes(language);
    for (const Platform::Text* text : engine.CurrentScene()->FindComponents<Platform::Text>(true)) {
      if (text->text.empty() || kSymbols.contains(text->text)) continue;
      ++texts;
      if (FilledTemplate(text->text, language)) continue;
      EXPECT_FALSE(Dict::IsKey(text->text)) << text->GetObject().Path() << ": " << text->text;
      EXPECT_TRUE(Dict::IsText(text->text, language)) << text->GetObject().Path() << ": " << text->text;
    }
  }
  EXPECT_GT(texts, 20);  // the walk saw the screens' words
}

INSTANTIATE_TEST_SUITE_P(InBothLanguages, ScreenTexts, ::testing::Values(Language::NL, Language::EN),
                         [](const auto& info) { return LanguageName(info.param); });

}  // namespace
}  // namespace Pelmora
