/*
 * Turns the catalogue's JSON file into checked structs, or into one error text. Loading parses the
 * file, then a single Reader is handed down from the document to its artworks and their sizes and
 * keeps the first problem. The loops stop once it has failed, and the half-filled catalogue is
 * dropped, so a caller gets a complete catalogue or none. The lookups afterwards are plain linear
 * searches that return pointers into the loaded vectors.
 */
#include "demoshop/Catalogue.h"

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <utility>

#include "host/Assets.h"

namespace Pelmora::Demo {
namespace {

using nlohmann::json;

// Collects the first problem found; every reader below returns a harmless value after it.
class Reader {
 public:
  // The error text doubles as the failure flag; Fail always puts ": " in it, so it is never empty
  // after a failure.
  bool Failed() const { return !error_.empty(); }
  const std::string& Error() const { return error_; }
  // Later problems are dropped, since they may only follow from the placeholder values returned
  // after the first.
  void Fail(const std::string& where, const std::string& what) {
    if (error_.empty()) error_ = where + ": " + what;
  }

  // Only a missing key is forgiven when the text is optional: a number or null under that key
  // still fails.
  std::string Text(const json& object, const std::string& where, const char* key, bool required) {
    auto it = object.find(key);
    if (it == object.end() && !required) return {};
    if (it == object.end() || !it->is_string()) {
      Fail(where, std::string("\"") + key + "\" must be a text");
      return {};
    }
    auto text = it->get<std::string>();
    if (required && text.empty()) Fail(where, std::string("\"") + key + "\" must not be empty");
    return text;
  }

  // 12.0 and "12" are both refused, as neither is a JSON integer. The upper bound keeps the value
  // within a 32-bit long, and the 0 returned on failure is never a valid id.
  long Id(const json& object, const std::string& where, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer() || it->get<long long>() <= 0 ||
        it->get<long long>() > 999999999) {
      Fail(where, std::string("\"") + key + "\" must be a whole number from 1 to 999999999");
      return 0;
    }
    return static_cast<long>(it->get<long long>());
  }

 private:
  std::string error_;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits with at most one point between digits: "70", "42.5"; a size must also be positive.
bool IsDecimalText(const std::string& text) {
  // digitAfterPoint starts true so that "70" needs no point. In "42." the point sets it to false
  // and no digit restores it, so the text is refused; ".5" fails at once because no digit came
  // before the point.
  bool digits = false, point = false, digitAfterPoint = true;
  for (char c : text) {
    if (IsDigit(c)) {
      digits = true;
      digitAfterPoint = true;
    } else if (c == '.' && digits && !point) {
      point = true;
      digitAfterPoint = false;
    } else {
      return false;
    }
  }
  return digits && digitAfterPoint;
}

// A text of only zeros and points, such as "0.0", has no other character to find and is refused;
// "0.5" passes because of its 5.
bool IsPositiveDecimalText(const std::string& text) {
  return IsDecimalText(text) && text.find_first_not_of("0.") != std::string::npos;
}

bool IsSlug(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!IsDigit(c) && !(c >= 'a' && c <= 'z') && c != '-') return false;
  return true;
}

// A plain file name: served by name from one folder, so it must not be able to name another.
bool IsPictureName(const std::string& name) {
  if (name.empty() || name[0] == '.' || name.find("..") != std::string::npos) return false;
  // Slashes, backslashes and capitals all fall outside this set.
  for (char c : name)
    if (!IsDigit(c) && !(c >= 'a' && c <= 'z') && c != '-' && c != '_' && c != '.') return false;
  for (const char* extension : {".jpg", ".jpeg", ".png"}) {
    std::string_view e(extension);
    // The length test comes first because the subtraction is unsigned: for "a" and ".jpg", 1 - 4
    // would wrap to a huge position.
    if (name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0) return true;
  }
  return false;
}

std::string Picture(Reader& reader, const json& object, const std::string& where, bool required) {
  auto name = reader.Text(object, where, "picture", required);
  // An empty name is either an absent optional picture or a problem that Text has already
  // reported.
  if (!name.empty() && !IsPictureName(name))
    reader.Fail(where, "\"picture\" must be a plain .jpg, .jpeg or .png file name in lower case");
  return name;
}

DemoShopSize ReadSize(Reader& reader, const json& entry, const std::string& where, const std::string& artworkSku) {
  DemoShopSize size;
  if (!entry.is_object()) {
    reader.Fail(where, "must be an object");
    return size;
  }
  size.variationId = reader.Id(entry, where, "variation");
  size.height = reader.Text(entry, where, "height", true);
  size.width = reader.Text(entry, where, "width", true);
  size.price = reader.Text(entry, where, "price", true);
  // The format checks wait until all fields were read without a problem, so they never judge a
  // placeholder.
  if (!reader.Failed() && !IsPositiveDecimalText(size.height))
    reader.Fail(where, "\"height\" must be a positive number of centimetres written like \"70\" or \"42.5\"");
  if (!reader.Failed() && !IsPositiveDecimalText(size.width))
    reader.Fail(where, "\"width\" must be a positive number of centimetres written like \"70\" or \"42.5\"");
  // Unlike a size, a price may be zero.
  if (!reader.Failed() && !IsDecimalText(size.price))
    reader.Fail(where, "\"price\" must be a decimal number written like \"245\" or \"249.50\"");
  // Width comes first here: sku "AB" with height 70 and width 50 gives "AB-50x70". An artwork
  // without a sku leaves its sizes without one too.
  size.sku = artworkSku.empty() ? std::string() : artworkSku + "-" + size.width + "x" + size.height;
  // An absent or empty name leaves the optional unset, so a picture that is set always has a name.
  if (auto picture = Picture(reader, entry, where, false); !picture.empty()) size.picture = picture;
  return size;
}

DemoShopArtwork ReadArtwork(Reader& reader, const json& entry, const std::string& where) {
  DemoShopArtwork artwork;
  if (!entry.is_object()) {
    reader.Fail(where, "must be an object");
    return artwork;
  }
  artwork.id = reader.Id(entry, where, "id");
  artwork.slug = reader.Text(entry, where, "slug", true);
  if (!reader.Failed() && !IsSlug(artwork.slug))
    reader.Fail(where, "\"slug\" may hold only lower-case letters, digits and \"-\"");
  artwork.name = reader.Text(entry, where, "name", true);
  artwork.artist = reader.Text(entry, where, "artist", false);
  artwork.category = reader.Text(entry, where, "category", false);
  artwork.technique = reader.Text(entry, where, "technique", false);
  artwork.sku = reader.Text(entry, where, "sku", false);
  artwork.shortDescription = reader.Text(entry, where, "short_description", false);
  artwork.description = reader.Text(entry, where, "description", false);
  artwork.picture = Picture(reader, entry, where, true);

  auto sizes = entry.find("sizes");
  if (sizes == entry.end() || !sizes->is_array() || sizes->empty()) {
    reader.Fail(where, "\"sizes\" must be a list of at least one size");
    return artwork;
  }
  // Pairs of height and width, so 50 x 70 and 70 x 50 count as two sizes.
  std::set<std::pair<std::string, std::string>> seen;
  for (std::size_t i = 0; i < sizes->size() && !reader.Failed(); ++i) {
    auto sizeWhere = where + ".sizes[" + std::to_string(i) + "]";
    auto size = ReadSize(reader, (*sizes)[i], sizeWhere, artwork.sku);
    // The app picks a variation by exact size, so a second one with the same size is unreachable.
    if (!reader.Failed() && !seen.emplace(size.height, size.width).second)
      reader.Fail(sizeWhere, "the size " + size.width + " x " + size.height + " cm appears twice");
    // Moved only after the duplicate check, which still reads its height and width.
    artwork.sizes.push_back(std::move(size));
  }
  return artwork;
}

DemoShopCatalogueResult Read(const json& document, const std::filesystem::path& file) {
  Reader reader;
  DemoShopCatalogue catalogue;
  catalogue.pictureFolder = file.parent_path() / "images";
  // Must come before the lookups below, which expect an object.
  if (!document.is_object()) return {std::nullopt, "the catalogue must be a JSON object"};

  catalogue.shopName = reader.Text(document, "catalogue", "shop", true);
  auto account = document.find("account");
  if (account == document.end() || !account->is_object()) {
    reader.Fail("catalogue", "\"account\" must be an object with \"user\" and \"password\"");
  } else {
    // A problem here names only the key, never the value, which keeps the password out of the
    // error text.
    catalogue.account.user = reader.Text(*account, "account", "user", true);
    catalogue.account.password = reader.Text(*account, "account", "password", true);
  }

  auto artworks = document.find("artworks");
  if (!reader.Failed() && (artworks == document.end() || !artworks->is_array() || artworks->empty()))
    reader.Fail("catalogue", "\"artworks\" must be a list of at least one artwork");
  std::set<long> ids;
  std::set<std::string> slugs;
  // The failure test must stand first: when "artworks" is missing the iterator is at the end and
  // must not be dereferenced.
  for (std::size_t i = 0; !reader.Failed() && i < artworks->size(); ++i) {
    auto where = "artworks[" + std::to_string(i) + "]";
    auto artwork = ReadArtwork(reader, (*artworks)[i], where);
    // Leaves before placeholder ids or slugs can enter the sets.
    if (reader.Failed()) break;
    // Products and variations share one id space, as in the shop's database.
    if (!ids.insert(artwork.id).second) reader.Fail(where, "the id " + std::to_string(artwork.id) + " is used twice");
    // An artwork with id 10 and a variation 10 clash, even when that variation belongs to another
    // artwork.
    for (const auto& size : artwork.sizes)
      if (!ids.insert(size.variationId).second)
        reader.Fail(where, "the id " + std::to_string(size.variationId) + " is used twice");
    if (!slugs.insert(artwork.slug).second) reader.Fail(where, "the slug \"" + artwork.slug + "\" is used twice");
    // Moved last, because the checks above still read the id, sizes and slug.
    catalogue.artworks.push_back(std::move(artwork));
  }
  if (reader.Failed()) return {std::nullopt, reader.Error()};
  return {std::move(catalogue), {}};
}

}  // namespace

// Searches this artwork alone, so another product's variation gives null. The pointer is valid
// only as long as the sizes vector is left unchanged.
const DemoShopSize* DemoShopArtwork::FindVariation(long variationId) const {
  for (const auto& size : sizes)
    if (size.variationId == variationId) return &size;
  return nullptr;
}

// Matches product ids only; a variation's id gives null.
const DemoShopArtwork* DemoShopCatalogue::Find(long id) const {
  for (const auto& artwork : artworks)
    if (artwork.id == id) return &artwork;
  return nullptr;
}

// The order matters beyond display: the shop numbers its pictures from 4001 in this order. With
// main picture a.jpg and sizes using b.jpg and a.jpg, the result is a.jpg, b.jpg, so b.jpg gets
// 4002.
std::vector<std::string> DemoShopCatalogue::Pictures() const {
  std::vector<std::string> pictures;
  std::set<std::string> seen;
  auto add = [&](const std::string& name) {
    if (seen.insert(name).second) pictures.push_back(name);
  };
  for (const auto& artwork : artworks) {
    add(artwork.picture);
    for (const auto& size : artwork.sizes)
      if (size.picture) add(*size.picture);
  }
  return pictures;
}

DemoShopCatalogueResult LoadDemoShopCatalogue(const std::filesystem::path& file) {
  // Binary mode leaves line ends as they are, so a reported byte position matches the file.
  std::ifstream in(file, std::ios::binary);
  if (!in) return {std::nullopt, "cannot read the catalogue " + file.string()};
  std::stringstream text;
  text << in.rdbuf();
  json document;
  try {
    document = json::parse(text.str());
  } catch (const json::parse_error& e) {
    // Only the position: the parser's own message quotes the text near the fault, which can be
    // the account's password.
    return {std::nullopt,
            "the catalogue " + file.string() + " is not valid JSON (at byte " + std::to_string(e.byte) + ")"};
  }
  auto result = Read(document, file);
  // Read names only the place within the document, so the file is added here.
  if (!result.catalogue) result.error = "the catalogue " + file.string() + ": " + result.error;
  return result;
}

// Only builds the path; a missing file shows up when the catalogue is loaded.
std::filesystem::path DefaultDemoShopCatalogue() { return Host::AssetFolder() / "demo-shop" / "catalogue.json"; }

// Works on a copy, so the account in the loaded catalogue keeps its own values. The two variables
// are independent: setting only the user keeps the catalogue's password.
DemoShopAccount DemoShopAccountFromEnvironment(DemoShopAccount fromCatalogue) {
  if (const char* user = std::getenv("PELMORA_DEMO_SHOP_USER"); user && *user) fromCatalogue.user = user;
  if (const char* password = std::getenv("PELMORA_DEMO_SHOP_PASSWORD"); password && *password)
    fromCatalogue.password = password;
  return fromCatalogue;
}

}  // namespace Pelmora::Demo
