/*
 * Asks a shop's WooCommerce REST API the questions that decide whether the app can use it, and
 * prints a line for each finding. RunCheckShopCommand reads the options and starts the host;
 * ShopCheck::Run then calls the checks in order. CheckKey is the gate: it fills products_ with the
 * sample that later checks read, so they run only when it succeeds. Checks add to rows_ instead of
 * printing, and Run prints the rows at the end and derives the exit status. Requests go through
 * Get, which waits for the answer before going on.
 */
#include "runner/CheckShopCommand.h"

#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "host/DesktopHost.h"
#include "host/Visitor.h"
#include "platform/scene/Engine.h"
#include "platform/services/Http.h"
#include "platform/text/Printable.h"
#include "platform/text/TextFormat.h"
#include "runner/SharedOptions.h"

namespace Pelmora::Runner {

using Json = nlohmann::json;

namespace {

constexpr const char* kIntroduction =
    "usage: pelmora check-shop [options]\n"
    "\n"
    "Checks the shop (--shop, or the settings' shop) with the configured account as the app\n"
    "will use it: the key, its read permission and https, the size attributes the settings\n"
    "name, a sample of products, their pictures' size and the variations list. Each line that\n"
    "is not ok says what to change.\n"
    "\n"
    "options:\n";

constexpr int kLargestSide = 4096;  // the app reduces a larger picture to this

// The pixel size a JPEG, PNG or GIF's header gives; none for anything else.
std::optional<std::pair<int, int>> PictureSize(const std::string& bytes) {
  const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  // PNG keeps width and height as four bytes each, highest first, from byte 16: 00 00 10 00 is
  // 4096. The 24 bytes asked for reach just to the end of the height.
  if (bytes.size() >= 24 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0)
    return std::pair{(at(16) << 24) | (at(17) << 16) | (at(18) << 8) | at(19),
                     (at(20) << 24) | (at(21) << 16) | (at(22) << 8) | at(23)};
  // GIF keeps two bytes each, lowest first: 80 02 is 2 * 256 + 128 = 640.
  if (bytes.size() >= 10 && (bytes.compare(0, 6, "GIF87a") == 0 || bytes.compare(0, 6, "GIF89a") == 0))
    return std::pair{at(6) | (at(7) << 8), at(8) | (at(9) << 8)};
  if (bytes.size() < 4 || at(0) != 0xFF || at(1) != 0xD8) return std::nullopt;
  // JPEG: the segments up to the frame header, which holds the size.
  for (std::size_t i = 2; i + 9 < bytes.size();) {
    if (at(i) != 0xFF) return std::nullopt;
    const std::uint8_t marker = at(i + 1);
    // FF fill bytes may stand before a marker; step over one and look again.
    if (marker == 0xFF) {
      ++i;
      continue;
    }
    const std::size_t length = (at(i + 2) << 8) | at(i + 3);
    // C0 to CF are frame headers except C4 (Huffman tables), C8 (reserved) and CC (arithmetic
    // coding conditions).
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    // The frame header holds height before width, after the length and the sample precision, so
    // the pair reads i + 7 first to give width, then height.
    if (frame) return std::pair{(at(i + 7) << 8) | at(i + 8), (at(i + 5) << 8) | at(i + 6)};
    if (length < 2) return std::nullopt;
    // The marker's two bytes are not in the length: a segment at 2 with length 16 leads to 2 + 2 +
    // 16 = 20.
    i += 2 + length;
  }
  return std::nullopt;
}

bool IsNumber(const std::string& text) { return Platform::ParseFloat(text) > 0; }

std::string Joined(const std::vector<std::string>& items, std::size_t most = 5) {
  std::string text;
  for (std::size_t i = 0; i < items.size() && i < most; ++i) text += (i ? ", " : "") + items[i];
  if (items.size() > most) text += ", ...";
  return text;
}

class ShopCheck {
 public:
  // config_ refers to the host's own configuration, so the host must outlive the check.
  ShopCheck(Host::DesktopHost& host, double timeoutSeconds, int sample)
      : host_(host), visitor_(host, timeoutSeconds), config_(host.Config()), sample_(sample) {}

  int Run(std::ostream& out) {
    out << "pelmora check-shop: " << Platform::Printable(config_.shop) << "\n";
    CheckHttps();
    if (CheckKey()) {
      CheckSizeAttributes();
      CheckProducts();
      CheckPictures();
      CheckVariations();
    }
    bool allOk = true;
    for (const auto& row : rows_) {
      char line[64];
      // snprintf cuts the line at 63 characters, so a long attribute name cannot overrun the
      // buffer; the detail, of whatever length, is written apart from it.
      std::snprintf(line, sizeof line, "%-5s %-24s ", row.status, row.check.c_str());
      out << line << row.detail << "\n";
      // Only FAIL spoils the status; a note does not. The std::string compares the text rather
      // than the pointers.
      allOk = allOk && std::string(row.status) != "FAIL";
    }
    return allOk ? 0 : 1;
  }

 private:
  struct Row {
    // Must point to a string literal or other lasting text, as the row does not own it.
    const char* status;  // ok, note or FAIL
    std::string check;
    std::string detail;
  };
  void Add(bool ok, std::string check, std::string detail) {
    rows_.push_back({ok ? "ok" : "FAIL", std::move(check), std::move(detail)});
  }

  // Starts the transfer, then lets the visitor wait until the callback has filled answer, which
  // makes the asynchronous client read like a plain call. Running out of time gives a made-up
  // response with networkError set, so callers can handle it like a failed connection.
  Platform::HttpResponse Get(const std::string& address,
                             Platform::HttpRequestKind kind = Platform::HttpRequestKind::Text) {
    Platform::HttpRequestData request;
    request.url = address;
    request.kind = kind;
    // Only API calls carry the account. Pictures are asked for as Bytes and go without it, as
    // their addresses come from the product data and may lie on another host.
    if (config_.account && kind == Platform::HttpRequestKind::Text)
      request.headers.push_back(
          {"AUTHORIZATION", "Basic " + Platform::Base64Encode(Platform::EncodeLatin1(config_.account->user + ":" +
                                                                                     config_.account->password))});
    std::optional<Platform::HttpResponse> answer;
    auto transfer = host_.GetEngine().GetServices().http->Start(
        request, [&answer](Platform::HttpResponse response) { answer = std::move(response); });
    if (!visitor_.WaitFor([&] { return answer.has_value(); })) {
      Platform::HttpResponse late;
      late.networkError = true;
      late.error = "no answer in time";
      return late;
    }
    return std::move(*answer);
  }
  std::string Api(const std::string& path) const { return config_.shop + "/wp-json/wc/v3" + path; }
  // The shop's own `code: message` of a refusal, else the transfer's error.
  static std::string Why(const Platform::HttpResponse& response) {
    // With exceptions off, text that is not JSON parses to a discarded value, which is no object;
    // is_object must come first because value() throws on anything else.
    const Json body = Json::parse(response.text, nullptr, false);
    if (body.is_object() && body.value("code", Json()).is_string())
      return Platform::Printable(body["code"].get<std::string>() + ": " + body.value("message", std::string()));
    return Platform::Printable(response.error);
  }
  static std::string Code(const Platform::HttpResponse& response) {
    const Json body = Json::parse(response.text, nullptr, false);
    return body.is_object() && body.value("code", Json()).is_string() ? body["code"].get<std::string>() : "";
  }

  void CheckHttps() {
    if (!config_.shop.starts_with("https://") && Host::SentInTheClear(config_.shop))
      Add(false, "https",
          "the shop is not on https: every visitor's app would send the key unencrypted; serve it on https");
    else
      Add(true, "https", config_.shop.starts_with("https://") ? "" : "not https, but on this machine only");
  }

  // One request answers three questions: whether the shop replies, whether it takes the key and
  // whether the key may read. The tests run in that order, and the first failure stops the rest.
  // The same answer then serves as the sample.
  bool CheckKey() {
    if (!config_.account) {
      Add(false, "key accepted",
          "no shop account: set PELMORA_SHOP_USER and PELMORA_SHOP_PASSWORD or shopAccountFile "
          "(the woocommerce-store loader needs none)");
      return false;
    }
    const auto response = Get(Api("/products?status=publish&per_page=" + std::to_string(sample_)));
    const std::string code = Code(response);
    if (response.networkError) {
      Add(false, "key accepted", "the shop did not answer (" + Why(response) + "): check --shop or the settings' shop");
      return false;
    }
    // Only this code counts as a refused key; other HTTP errors are reported under read permission
    // below.
    if (code == "woocommerce_rest_authentication_error") {
      Add(false, "key accepted",
          "refused (" + Why(response) + "): give a REST key of this shop and its secret as the account");
      return false;
    }
    Add(true, "key accepted", "");
    if (response.httpError) {
      Add(false, "read permission",
          "the key may not read products (" + Why(response) +
              "): give it Read permission; over plain http WooCommerce takes no key at all");
      return false;
    }
    products_ = Json::parse(response.text, nullptr, false);
    if (!products_.is_array()) {
      Add(false, "read permission", "the product list is no JSON list: is --shop a WooCommerce shop?");
      return false;
    }
    Add(true, "read permission", "");
    return true;
  }

  // The values the sample's products give an attribute, when they name it.
  std::vector<std::string> SampleValues(const std::string& name, bool& named) const {
    // Values are gathered from all sample products, repeats included. named turns true even when
    // the attribute has no options, which tells an empty attribute from a missing one; the caller
    // sets it to false first.
    std::vector<std::string> values;
    for (const auto& product : products_)
      for (const auto& attribute : product.value("attributes", Json::array()))
        if (attribute.value("name", std::string()) == name) {
          named = true;
          for (const auto& option : attribute.value("options", Json::array()))
            if (option.is_string()) values.push_back(option.get<std::string>());
        }
    return values;
  }

  void CheckSizeAttributes() {
    const auto response = Get(Api("/products/attributes"));
    const Json attributes = Json::parse(response.text, nullptr, false);
    std::vector<std::string> names;
    if (attributes.is_array())
      for (const auto& a : attributes) names.push_back(a.value("name", std::string()));
    const struct {
      const char* setting;
      const std::string& name;
    } wanted[] = {{"heightAttribute", config_.settings.heightAttribute},
                  {"widthAttribute", config_.settings.widthAttribute}};
    for (const auto& [setting, name] : wanted) {
      const std::string check = "attribute " + name;
      std::vector<std::string> values;
      std::string where;
      // Points into attributes, which therefore must stay unchanged until the id is read; null
      // means no global attribute has that name.
      const Json* global = nullptr;
      if (attributes.is_array())
        for (const auto& a : attributes)
          if (a.value("name", std::string()) == name) global = &a;
      bool named = false;
      if (global) {
        const auto terms =
            Get(Api("/products/attributes/" + std::to_string(global->value("id", 0)) + "/terms?per_page=100"));
        for (const auto& term : Json::parse(terms.text, nullptr, false))
          if (term.is_object()) values.push_back(term.value("name", std::string()));
        where = "a global attribute";
      } else {
        // An attribute can also be typed straight into a product and not be in the shop's list, so
        // the sample is searched before it is called missing.
        values = SampleValues(name, named);
        if (!named) {
          Add(false, check,
              "the shop has no attribute of that name (its attributes: " + Joined(names) + "); set " + setting +
                  " in the settings to the shop's name for it");
          continue;
        }
        where = "typed on the products";
      }
      std::vector<std::string> notNumbers;
      for (const auto& value : values)
        if (!IsNumber(value)) notNumbers.push_back("'" + value + "'");
      if (notNumbers.empty())
        Add(true, check, where + ", " + std::to_string(values.size()) + " values, all numbers");
      else
        Add(false, check,
            where + ": values that are no number of centimetres: " + Joined(notNumbers) +
                "; write them as numbers (60 or 60.5), or the app shows no size");
    }
  }

  static std::string AttributeValue(const Json& product, const std::string& name) {
    // Only the first option counts. A match without a text option does not end the search, and
    // nothing found gives an empty text.
    for (const auto& attribute : product.value("attributes", Json::array()))
      if (attribute.value("name", std::string()) == name) {
        const auto options = attribute.value("options", Json::array());
        if (!options.empty() && options.front().is_string()) return options.front().get<std::string>();
      }
    return "";
  }

  void CheckProducts() {
    std::vector<std::string> problems;
    for (const auto& product : products_) {
      const std::string id = product.value("id", Json(0)).dump();
      const bool picture = !product.value("images", Json::array()).empty();
      const bool size = IsNumber(AttributeValue(product, config_.settings.heightAttribute)) &&
                        IsNumber(AttributeValue(product, config_.settings.widthAttribute));
      // Each product adds at most one entry, so the subtraction below counts the good ones: 10
      // products with 3 entries give "7 of 10". Product 12 lacking both reads "12: no picture, no
      // size".
      if (!picture || !size)
        problems.push_back(id + ":" + std::string(!picture ? " no picture" : "") + (!picture && !size ? "," : "") +
                           (!size ? " no size" : ""));
    }
    const std::string counted = std::to_string(products_.size() - problems.size()) + " of " +
                                std::to_string(products_.size()) + " products have a picture and a size";
    if (problems.empty())
      Add(true, "products", counted);
    else
      Add(false, "products",
          counted + "; " + Joined(problems) +
              "; give each a picture and both size attributes, or visitors see an error");
  }

  void CheckPictures() {
    std::vector<std::string> large, unreadable;
    int checked = 0;
    for (const auto& product : products_) {
      const auto images = product.value("images", Json::array());
      // Products without a picture were reported by CheckProducts already; only the first picture
      // of the others is fetched.
      if (images.empty() || !images.front().value("src", Json()).is_string()) continue;
      const std::string id = product.value("id", Json(0)).dump();
      const auto response = Get(images.front()["src"].get<std::string>(), Platform::HttpRequestKind::Bytes);
      const auto size = response.Failed() ? std::nullopt : PictureSize(response.text);
      ++checked;
      if (!size)
        unreadable.push_back(id + (response.Failed() ? " (" + Why(response) + ")" : " (no JPEG, PNG or GIF)"));
      else if (size->first > kLargestSide || size->second > kLargestSide)
        large.push_back(id + ": " + std::to_string(size->first) + " x " + std::to_string(size->second));
    }
    // One line covers all pictures, the worst finding first: when some cannot be read, large ones
    // are not mentioned. A side of exactly 4096 is not large.
    if (!unreadable.empty()) {
      Add(false, "pictures", "cannot be shown: " + Joined(unreadable) + "; upload them as JPEG, PNG or GIF");
    } else if (!large.empty()) {
      // Pushed directly because Add knows only ok and FAIL; a note leaves the exit status as it
      // is.
      rows_.push_back({"note", "pictures",
                       "larger than " + std::to_string(kLargestSide) + " px, reduced on the phone, " + Joined(large) +
                           "; smaller uploads load faster"});
    } else {
      Add(true, "pictures", std::to_string(checked) + " at most " + std::to_string(kLargestSide) + " px");
    }
  }

  void CheckVariations() {
    for (const auto& product : products_) {
      // The first variable product stands for all: the return at the end of the loop body stops
      // after it.
      if (product.value("type", std::string()) != "variable") continue;
      const std::string id = product.value("id", Json(0)).dump();
      const auto response = Get(Api("/products/" + id + "/variations?per_page=100"));
      // This header tells how many pages there are to read: 250 variations at 100 a page make 3.
      const auto pages = response.Header("X-WP-TotalPages");
      if (response.Failed())
        Add(false, "variations", "product " + id + ": " + Why(response) + "; the app cannot find a size's variation");
      else if (!pages)
        Add(false, "variations",
            "product " + id +
                ": the list has no X-WP-TotalPages header (a proxy drops it?); the app reads only its first page");
      else
        Add(true, "variations",
            "product " + id + ": " + response.Header("X-WP-Total").value_or("?") + " in " + *pages + " pages of 100");
      return;
    }
    Add(true, "variations", "no variable product in the sample");
  }

  Host::DesktopHost& host_;
  Host::Visitor visitor_;
  const ScreenConfig& config_;
  int sample_;
  Json products_;
  std::vector<Row> rows_;
};

}  // namespace

int RunCheckShopCommand(int argc, char** argv, std::ostream& out, std::ostream& err) {
  Host::HostOptions options;
  // Warnings stay: an answer taken from the offline cache says so.
  options.logLevel = Platform::LogLevel::Warning;
  double timeout = 30;
  int sample = 10;
  OptionTable table;
  table
      .Value("--shop", "URL", "the shop's base address (default: the settings' shop)",
             [&options](const std::string& value) -> std::optional<std::string> {
               options.shop = value;
               return std::nullopt;
             })
      .Value("--config", "FILE", "the settings file (default: assets/pelmora.json)",
             [&options](const std::string& value) -> std::optional<std::string> {
               options.config = value;
               return std::nullopt;
             })
      .Value("--sample", "N", "how many of the newest products to check (default 10, at most 100)",
             [&sample](const std::string& value) -> std::optional<std::string> {
               const auto n = ParseNumber(value);
               // 2.5 casts to 2 and is refused for being unequal. WooCommerce gives at most 100
               // items a page, so with this limit one request can hold the sample.
               if (!n || *n < 1 || *n > 100 || *n != static_cast<int>(*n)) return "takes a whole number from 1 to 100.";
               sample = static_cast<int>(*n);
               return std::nullopt;
             });
  AddTimeoutOption(table, "how long to wait for each answer (default 30)", timeout);
  // Built after the last option is added, as Help lists just what the table holds by then.
  const std::string usage = kIntroduction + table.Help() + "\n" +
                            "The account comes from PELMORA_SHOP_USER and PELMORA_SHOP_PASSWORD, or from the\n"
                            "settings' shopAccountFile. Exit status: 0 when all is well, 1 otherwise, 2 for a\n"
                            "usage error.\n";
  if (auto status = table.Parse(argc, argv, usage, out, err)) return *status;
  auto host = StartHost(options, err);
  if (!host) return 1;
  return ShopCheck(*host, timeout, sample).Run(out);
}

}  // namespace Pelmora::Runner
