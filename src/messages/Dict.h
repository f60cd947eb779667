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
    static inline const std::string INVALID_VARIATIONS_RESPONSE = "Error:InvalidVariationsResponse";
    // Why the artwork's picture did not come, by kind; the raw reason goes to the log.
    static inline const std::string PICTURE_NOT_FOUND = "Error:PictureNotFound";
    static inline const std::string PICTURE_NO_CONNECTION = "Error:PictureNoConnection";
    static inline const std::string PICTURE_SHOP_ERROR = "Error:PictureShopError";
    static inline const std::string PICTURE_NOT_A_PICTURE = "Error:PictureNotAPicture";
    static inline const std::string PICTURE_TOO_LARGE = "Error:PictureTooLarge";
  };
  // The words of the screens: labels, hints, questions and the info panel's prefixes.
  struct Label {
    static inline const std::string SHOP = "Label:Shop";
    static inline const std::string SCAN_CODE = "Label:ScanCode";
    static inline const std::string PHOTO = "Label:Photo";
    static inline const std::string LOADING = "Label:Loading";
    static inline const std::string YES = "Label:Yes";
    static inline const std::string NO = "Label:No";
    static inline const std::string OK = "Label:OK";
    static inline const std::string HELP = "Label:Help";
    static inline const std::string HINT_TAP_WALL = "Hint:TapWall";
    static inline const std::string HINT_POINT_CAMERA = "Hint:PointCamera";
    static inline const std::string ADD_FAVOURITE_QUESTION = "Favourites:AddQuestion";
    static inline const std::string ARTICLE_CODE_PREFIX = "Info:ArticleCode";
    static inline const std::string SIZE_PREFIX = "Info:Size";
    static inline const std::string PRICE_PREFIX = "Info:Price";
    // The start screen: the shop's name (unless the settings give one), its welcome and how the
    // app works, a step a line.
    static inline const std::string SHOP_NAME = "Start:ShopName";
    static inline const std::string WELCOME = "Start:Welcome";
    static inline const std::string STEPS_TITLE = "Start:StepsTitle";
    static inline const std::string STEP_CHOOSE = "Start:StepChoose";
    static inline const std::string STEP_PLACE = "Start:StepPlace";
    static inline const std::string STEP_KEEP = "Start:StepKeep";
    // The size button ({0} width, {1} height in centimetres) and a row of the sizes list ({2}
    // its price).
    static inline const std::string SIZE_BUTTON = "Sizes:Button";
    static inline const std::string SIZE_ROW = "Sizes:Row";
    static inline const std::string ADD_ARTWORK = "Wall:Add";
    static inline const std::string REMOVE_ARTWORK = "Wall:Remove";
    static inline const std::string HANG_FAVOURITE = "Wall:Hang";  // a favourite's button in the AR view's list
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
    static inline const std::string WALL_FULL = "Wall:Full";
  };

  // The language that Default stands for.
  static inline Language CurrentLanguage = Language::EN;

  static std::string GetHumanReadable(const std::string& code, Language language = Language::Default);
  // Whether `text` is one of the dictionary's texts in `language` (Default: the current one).
  static bool IsText(const std::string& text, Language language = Language::Default);
  // Whether `text` is one of the dictionary's keys.
  static bool IsKey(const std::string& text);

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
