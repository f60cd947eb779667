#include <gtest/gtest.h>

#include <set>
#include <string>

#include "TestSupport.h"
#include "app/screens/Screens.h"
#include "messages/Dict.h"
#include "platform/ui/Widgets.h"

namespace Pelmora {
namespace {

// What a screen may show besides the dictionary's words: its symbols, which read the same in
// every language.
const std::set<std::string> kSymbols = {"i", "\u2039", "\u203a", "\u2665", "\u2661"};

class ScreenTexts : public Testing::AppTest, public ::testing::WithParamInterface<Language> {};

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
    for (const Platform::Text* text : engine.CurrentScene()->FindComponents<Platform::Text>(true)) {
      if (text->text.empty() || kSymbols.contains(text->text)) continue;
      ++texts;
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
