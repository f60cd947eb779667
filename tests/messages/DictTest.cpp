/*
 * Checks the lookup that turns a message key into text for a language. A key with a text in that
 * language gives the text; anything else comes back as it went in, so callers can pass plain text
 * through the same lookup.
 */
#include <gtest/gtest.h>

#include "messages/Dict.h"

namespace Pelmora {
namespace {

// The current language is static, so it is reset on both sides of a test: none inherits a language
// from an earlier one or leaves its own behind.
struct DictTest : ::testing::Test {
  DictTest() { Dict::ResetProcessState(); }
  ~DictTest() override { Dict::ResetProcessState(); }
};

TEST_F(DictTest, EveryKeyHasItsTextInBothLanguages) {
  struct Case {
    const std::string& key;
    const char* nl;
    const char* en;
  } cases[] = {
      {Dict::Error::NOT_ENOUGH_DATAPOINTS, "Te weinig meetpunten. Zorg voor meer contrast op de muur.",
       "Not enough data points. Please use more contrast on the wall."},
      {Dict::Error::INVALID_URL, "Ongeldige url.", "Invalid url"},
      {Dict::Error::INVALID_SERVER_RESPONSE, "Ongeldige server respons.", "Invalid server response."},
      {Dict::Error::CONTENT_WITHOUT_IMAGE, "Object heeft geen afbeelding.", "Content has no image."},
      {Dict::Error::CONTENT_NOT_FOUND, "Object niet gevonden.", "Content not found."},
      {Dict::Message::SCREENSHOT_SAVED_ANDROID, "Screenshot opgeslagen in eigen Galerij.",
       "Screenshot saved in own Gallery."},
      {Dict::Message::SCREENSHOT_SAVED_IOS, "Screenshot opgeslagen in eigen Filmrol.",
       "Screenshot saved in own Camera Roll."},
      {Dict::Message::SCREENSHOT_NOT_SAVED, "Screenshot niet opgeslagen.", "Screenshot not saved."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Dict::GetHumanReadable(c.key, Language::NL), c.nl);
    EXPECT_EQ(Dict::GetHumanReadable(c.key, Language::EN), c.en);
  }
  // The spelling of the keys matters too, since the tests below look texts up by the literal key.
  // CONTENT_ERROR is checked as a key only; the table above has no text for it.
  EXPECT_EQ(Dict::Error::INVALID_URL, "Error:InvalidUrl");
  EXPECT_EQ(Dict::Error::CONTENT_ERROR, "Error:ContentError");
}

TEST_F(DictTest, DefaultLanguageIsTheCurrentLanguageAtLookupTime) {
  EXPECT_EQ(Dict::GetHumanReadable("Error:ContentNotFound"), "Content not found.");
  Dict::CurrentLanguage = Language::NL;
  EXPECT_EQ(Dict::GetHumanReadable("Error:ContentNotFound"), "Object niet gevonden.");
  // Default has no texts of its own and does not fall back to English, so the key itself comes
  // back.
  Dict::CurrentLanguage = Language::Default;
  EXPECT_EQ(Dict::GetHumanReadable("Error:ContentNotFound"), "Error:ContentNotFound");
}

TEST_F(DictTest, WhatIsNoKeyComesBackUnchanged) {
  // The cast number tries a language without texts. The lower-case key shows that the lookup is
  // case-sensitive.
  for (Language language : {Language::Default, Language::EN, Language::NL, static_cast<Language>(7)}) {
    EXPECT_EQ(Dict::GetHumanReadable("Couldn't connect to server", language), "Couldn't connect to server");
    EXPECT_EQ(Dict::GetHumanReadable("error:invalidurl", language), "error:invalidurl");
    EXPECT_EQ(Dict::GetHumanReadable("Error:NoSuchKey", language), "Error:NoSuchKey");
  }
  // Here the key does exist and only the language has no text for it, which must give the key back
  // as well.
  EXPECT_EQ(Dict::GetHumanReadable("Error:InvalidUrl", static_cast<Language>(3)), "Error:InvalidUrl");
}

}  // namespace
}  // namespace Pelmora
