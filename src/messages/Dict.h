#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Pelmora {

enum class Language : std::int32_t { Default = 0, EN = 1, NL = 2 };

// "Default", "EN" or "NL"; a number outside the enumeration gives its digits.
std::string LanguageName(Language language);

// The bilingual dictionary of message keys. Messages travel as key texts and are translated
// where they are shown; a text that is no key comes back unchanged.
class Dict {
 public:
  struct Error {
    static inline const std::string NOT_ENOUGH_DATAPOINTS = "Error:NotEnoughDataPoints";
    static inline const std::string INVALID_URL = "Error:InvalidUrl";
    static inline const std::string INVALID_SERVER_RESPONSE = "Error:InvalidServerResponse";
    static inline const std::string CONTENT_WITHOUT_IMAGE = "Error:ContentWithoutImage";
    static inline const std::string CONTENT_NOT_FOUND = "Error:ContentNotFound";
    static inline const std::string CONTENT_ERROR = "Error:ContentError";
    static inline const std::string MODEL_NOT_IMPORTED = "Error:ModelNotImported";
  };
  struct Message {
    static inline const std::string SCREENSHOT_SAVED_ANDROID = "ScreenshotSavedAndroid";
    static inline const std::string SCREENSHOT_SAVED_IOS = "ScreenshotSavedIOS";
    static inline const std::string SCREENSHOT_NOT_SAVED = "ScreenshotNotSaved";
    // The favourites screen's words.
    static inline const std::string FAVOURITES_TITLE = "Favourites:Title";
    static inline const std::string FAVOURITES_EMPTY = "Favourites:Empty";
    static inline const std::string FAVOURITE_REMOVE_QUESTION = "Favourites:RemoveQuestion";
    static inline const std::string FAVOURITE_OPEN = "Favourites:Open";
    static inline const std::string BACK = "Label:Back";
    static inline const std::string DOWNLOAD_REFUSED = "DownloadRefused";
    static inline const std::string NO_CAMERA = "NoCamera";
    static inline const std::string CAMERA_FAILED = "CameraFailed";
    static inline const std::string PAGE_NOT_LOADED = "PageNotLoaded";
    static inline const std::string RETRY = "Retry";
  };

  // The language that Default stands for.
  static inline Language CurrentLanguage = Language::EN;

  static std::string GetHumanReadable(const std::string& code, Language language = Language::Default);

  // Back to the start values of a new process (the map is built again on the next lookup).
  static void ResetProcessState();

 private:
  struct LanguageHash {
    std::size_t operator()(Language l) const { return std::hash<std::int32_t>()(static_cast<std::int32_t>(l)); }
  };
  using LanguageMap = std::unordered_map<Language, std::string, LanguageHash>;

  static void InitDictionary();
  static void Define(const std::string& code, Language language, std::string message);

  static inline std::optional<std::unordered_map<std::string, LanguageMap>> dictionary;
};

}  // namespace Pelmora
