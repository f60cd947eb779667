/*
 * Holds the app's texts in Dutch and English and looks them up by message code. The table is one
 * process-wide map from code to language to text, built by the first lookup and kept until
 * ResetProcessState drops it. Errors, messages and labels share that map, so a code must be unique
 * across all three groups. A lookup tries one language only and gives back the code itself when it
 * finds no text, so each text has to be defined in both languages.
 */
#include "messages/Dict.h"

#include <cassert>

#include "platform/core/Log.h"

namespace Pelmora {

// Names the language in Define's duplicate report. The switch has no default label, so a compiler
// can warn when a new enumerator lacks a case; a value outside the enumerators is given as its
// number.
std::string LanguageName(Language language) {
  switch (language) {
    case Language::Default:
      return "Default";
    case Language::EN:
      return "EN";
    case Language::NL:
      return "NL";
  }
  return std::to_string(static_cast<std::int32_t>(language));
}

void Dict::InitDictionary() {
  // The lookups call this each time, so a filled table must return at once; running the
  // definitions again would report every one as a duplicate.
  if (dictionary) return;
  // The empty map has to exist before the first Define, which dereferences the optional.
  dictionary.emplace();
  Define(Error::NOT_ENOUGH_DATAPOINTS, Language::NL, "Te weinig meetpunten. Zorg voor meer contrast op de muur.");
  Define(Error::NOT_ENOUGH_DATAPOINTS, Language::EN, "Not enough data points. Please use more contrast on the wall.");
  // LinkController raises this for a link without an id, which includes a scanned QR code that
  // holds some other text.
  Define(Error::INVALID_URL, Language::NL, "Ongeldige url.");
  Define(Error::INVALID_URL, Language::EN, "Invalid url");
  Define(Error::INVALID_SERVER_RESPONSE, Language::NL, "Ongeldige server respons.");
  Define(Error::INVALID_SERVER_RESPONSE, Language::EN, "Invalid server response.");
  Define(Error::CONTENT_WITHOUT_IMAGE, Language::NL, "Object heeft geen afbeelding.");
  Define(Error::CONTENT_WITHOUT_IMAGE, Language::EN, "Content has no image.");
  Define(Error::CONTENT_NOT_FOUND, Language::NL, "Object niet gevonden.");
  Define(Error::CONTENT_NOT_FOUND, Language::EN, "Content not found.");
  Define(Error::MODEL_NOT_IMPORTED, Language::NL, "Het 3D-model kon niet worden geladen.");
  Define(Error::MODEL_NOT_IMPORTED, Language::EN, "The 3D model could not be loaded.");
  // Two codes for one event, since the place where the picture is kept has a different name on
  // each platform; the caller picks the code.
  Define(Message::SCREENSHOT_SAVED_ANDROID, Language::NL, "Screenshot opgeslagen in eigen Galerij.");
  Define(Message::SCREENSHOT_SAVED_ANDROID, Language::EN, "Screenshot saved in own Gallery.");
  Define(Message::SCREENSHOT_SAVED_IOS, Language::NL, "Screenshot opgeslagen in eigen Filmrol.");
  Define(Message::SCREENSHOT_SAVED_IOS, Language::EN, "Screenshot saved in own Camera Roll.");
  Define(Message::SCREENSHOT_NOT_SAVED, Language::NL, "Screenshot niet opgeslagen.");
  Define(Message::SCREENSHOT_NOT_SAVED, Language::EN, "Screenshot not saved.");
  Define(Message::FAVOURITES_TITLE, Language::NL, "Favorieten");
  Define(Message::FAVOURITES_TITLE, Language::EN, "Favourites");
  Define(Message::FAVOURITES_EMPTY, Language::NL, "Je hebt nog geen favorieten.");
  Define(Message::FAVOURITES_EMPTY, Language::EN, "You have no favourites yet.");
  Define(Message::FAVOURITE_REMOVE_QUESTION, Language::NL, "Dit kunstwerk uit je favorieten verwijderen?");
  Define(Message::FAVOURITE_REMOVE_QUESTION, Language::EN, "Remove this artwork from your favourites?");
  Define(Message::FAVOURITE_OPEN, Language::NL, "Bekijk");
  Define(Message::FAVOURITE_OPEN, Language::EN, "View");
  Define(Message::BACK, Language::NL, "Terug");
  Define(Message::BACK, Language::EN, "Back");
  Define(Message::DOWNLOAD_REFUSED, Language::NL, "Downloaden kan niet in de app.");
  Define(Message::DOWNLOAD_REFUSED, Language::EN, "Downloads are not possible in the app.");
  Define(Message::NO_CAMERA, Language::NL, "Geen camera gevonden. Sluit een camera aan om een QR-code te scannen.");
  Define(Message::NO_CAMERA, Language::EN, "No camera found. Connect a camera to scan a QR code.");
  Define(Message::CAMERA_FAILED, Language::NL, "De camera start niet, dus er kan geen QR-code worden gescand.");
  Define(Message::CAMERA_FAILED, Language::EN, "The camera does not start, so no QR code can be scanned.");
  // Plain text, not markup: BrowserController escapes it and uses it both as the title and as the
  // paragraph of its failure page.
  Define(Message::PAGE_NOT_LOADED, Language::NL, "Deze pagina kan nu niet worden geladen.");
  Define(Message::PAGE_NOT_LOADED, Language::EN, "This page cannot be loaded right now.");
  Define(Message::RETRY, Language::NL, "Opnieuw proberen");
  Define(Message::RETRY, Language::EN, "Try again");
  Define(Error::CONTENT_ERROR, Language::NL, "Het kunstwerk kon niet worden geladen. Probeer het later opnieuw.");
  Define(Error::CONTENT_ERROR, Language::EN, "The artwork could not be loaded. Please try again later.");
  Define(Error::INVALID_VARIATIONS_RESPONSE, Language::NL, "Ongeldige server respons voor de formaten.");
  Define(Error::INVALID_VARIATIONS_RESPONSE, Language::EN, "Malformed server response for variations.");
  Define(Error::PICTURE_NOT_FOUND, Language::NL, "De afbeelding van dit kunstwerk is niet gevonden.");
  Define(Error::PICTURE_NOT_FOUND, Language::EN, "The picture of this artwork was not found.");
  Define(Error::PICTURE_NO_CONNECTION, Language::NL, "Geen verbinding: de afbeelding kon niet worden geladen.");
  Define(Error::PICTURE_NO_CONNECTION, Language::EN, "No connection: the picture could not be loaded.");
  Define(Error::PICTURE_SHOP_ERROR, Language::NL, "De winkel gaf een fout bij het laden van de afbeelding.");
  Define(Error::PICTURE_SHOP_ERROR, Language::EN, "The shop gave an error while sending the picture.");
  Define(Error::PICTURE_NOT_A_PICTURE, Language::NL, "Het bestand van dit kunstwerk is geen afbeelding.");
  Define(Error::PICTURE_NOT_A_PICTURE, Language::EN, "The file of this artwork is not a picture.");
  Define(Error::PICTURE_TOO_LARGE, Language::NL, "De afbeelding van dit kunstwerk is te groot.");
  Define(Error::PICTURE_TOO_LARGE, Language::EN, "The picture of this artwork is too large.");
  Define(Label::SHOP, Language::NL, "Winkel");
  Define(Label::SHOP, Language::EN, "Shop");
  Define(Label::SCAN_CODE, Language::NL, "Scan een code");
  Define(Label::SCAN_CODE, Language::EN, "Scan a code");
  Define(Label::PHOTO, Language::NL, "Foto");
  Define(Label::PHOTO, Language::EN, "Photo");
  Define(Label::LOADING, Language::NL, "Laden...");
  Define(Label::LOADING, Language::EN, "Loading...");
  Define(Label::YES, Language::NL, "Ja");
  Define(Label::YES, Language::EN, "Yes");
  Define(Label::NO, Language::NL, "Nee");
  Define(Label::NO, Language::EN, "No");
  // The same word in both languages still needs both lines: without the Dutch one, a Dutch lookup
  // would give the code, not the English text.
  Define(Label::OK, Language::NL, "OK");
  Define(Label::OK, Language::EN, "OK");
  Define(Label::HELP, Language::NL, "HULP");
  Define(Label::HELP, Language::EN, "HELP");
  Define(Label::HINT_TAP_WALL, Language::NL, "Tik op de muur om het kunstwerk op te hangen.");
  Define(Label::HINT_TAP_WALL, Language::EN, "Tap the wall to place the artwork.");
  Define(Label::HINT_POINT_CAMERA, Language::NL, "Richt de camera op een QR-code.");
  Define(Label::HINT_POINT_CAMERA, Language::EN, "Point the camera at a QR code.");
  Define(Label::ADD_FAVOURITE_QUESTION, Language::NL, "Dit kunstwerk aan je favorieten toevoegen?");
  Define(Label::ADD_FAVOURITE_QUESTION, Language::EN, "Add this artwork to your favourites?");
  Define(Label::ARTICLE_CODE_PREFIX, Language::NL, "Artikelnummer:");
  Define(Label::ARTICLE_CODE_PREFIX, Language::EN, "Article ID:");
  Define(Label::SIZE_PREFIX, Language::NL, "Formaat:");
  Define(Label::SIZE_PREFIX, Language::EN, "Size:");
  Define(Label::PRICE_PREFIX, Language::NL, "Prijs: \u20ac");
  Define(Label::PRICE_PREFIX, Language::EN, "Price: \u20ac");
  Define(Label::SHOP_NAME, Language::NL, "Tovenhal");
  Define(Label::SHOP_NAME, Language::EN, "Tovenhal");
  Define(Label::WELCOME, Language::NL, "Welkom! Bekijk onze kunstwerken op je eigen muur, op ware grootte.");
  Define(Label::WELCOME, Language::EN, "Welcome! See our artworks on your own wall, at their true size.");
  Define(Label::STEPS_TITLE, Language::NL, "Zo werkt het");
  Define(Label::STEPS_TITLE, Language::EN, "How it works");
  Define(Label::STEP_CHOOSE, Language::NL, "1. Kies een kunstwerk in de winkel, of scan de QR-code ervan.");
  Define(Label::STEP_CHOOSE, Language::EN, "1. Choose an artwork in the shop, or scan its QR code.");
  Define(Label::STEP_PLACE, Language::NL, "2. Tik op je muur: het kunstwerk hangt er op ware grootte.");
  Define(Label::STEP_PLACE, Language::EN, "2. Tap your wall: the artwork hangs there at its true size.");
  Define(Label::STEP_KEEP, Language::NL, "3. Verschuif het, maak een foto of bewaar het bij je favorieten.");
  Define(Label::STEP_KEEP, Language::EN, "3. Move it, take a photo or keep it in your favourites.");
  Define(Label::SIZE_BUTTON, Language::NL, "Formaat: {0} \u00d7 {1} cm");
  Define(Label::SIZE_BUTTON, Language::EN, "Size: {0} \u00d7 {1} cm");
  Define(Label::SIZE_ROW, Language::NL, "{0} \u00d7 {1} cm   \u20ac {2}");
  Define(Label::SIZE_ROW, Language::EN, "{0} \u00d7 {1} cm   \u20ac {2}");
  Define(Label::ADD_ARTWORK, Language::NL, "+ Kunstwerk");
  Define(Label::ADD_ARTWORK, Language::EN, "+ Artwork");
  Define(Label::REMOVE_ARTWORK, Language::NL, "Weghalen");
  Define(Label::REMOVE_ARTWORK, Language::EN, "Remove");
  Define(Label::HANG_FAVOURITE, Language::NL, "Erbij");
  Define(Label::HANG_FAVOURITE, Language::EN, "Add");
  // The number six is written out in the sentence, not passed in, so it must be changed by hand in
  // both languages if the wall's limit changes.
  Define(Message::WALL_FULL, Language::NL,
         "Er hangen al zes kunstwerken aan de muur. Haal er een weg om een ander te proberen.");
  Define(Message::WALL_FULL, Language::EN, "Six artworks hang on the wall already. Remove one to try another.");
}

// Needs the table to exist already. emplace does not overwrite: on a duplicate the first text
// stays and the second is dropped with an error in the log.
void Dict::Define(const std::string& code, Language language, std::string message) {
  auto& languages = (*dictionary)[code];
  const bool added = languages.emplace(language, std::move(message)).second;
  if (!added) Platform::Log::Error("Message '" + code + "' defined twice for " + LanguageName(language) + ".");
}

// Default stands for CurrentLanguage, read at each call, so a language change takes effect at the
// next lookup without rebuilding the table.
std::string Dict::GetHumanReadable(const std::string& code, Language language) {
  if (language == Language::Default) language = CurrentLanguage;
  InitDictionary();
  // find, unlike operator[], does not add an unknown code to the table, which would make IsKey
  // true for it.
  if (auto key = dictionary->find(code); key != dictionary->end())
    if (auto text = key->second.find(language); text != key->second.end()) return text->second;
  // A string that is no code, such as a finished sentence, therefore passes through unchanged.
  return code;
}

// Compares with the texts of one language, whole and case-sensitive: "Ja" is a text in Dutch but
// not in English. A text whose placeholders have been filled in no longer matches. The table is
// keyed by code, so this walks through it until the first match.
bool Dict::IsText(const std::string& text, Language language) {
  if (language == Language::Default) language = CurrentLanguage;
  InitDictionary();
  for (const auto& [code, languages] : *dictionary)
    if (auto found = languages.find(language); found != languages.end() && found->second == text) return true;
  return false;
}

bool Dict::IsKey(const std::string& text) {
  InitDictionary();
  return dictionary->contains(text);
}

// Dropping the table makes the next lookup build it anew, since InitDictionary returns early only
// while one exists. The language goes back to English, whatever was chosen before.
void Dict::ResetProcessState() {
  CurrentLanguage = Language::EN;
  dictionary.reset();
}

}  // namespace Pelmora
