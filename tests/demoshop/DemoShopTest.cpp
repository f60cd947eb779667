#include <gtest/gtest.h>

#ifndef CPPHTTPLIB_TCP_NODELAY
// This has to come before the include of httplib.h, which sets its own default when the macro is
// not yet defined. The guard lets a value from the build win.
#define CPPHTTPLIB_TCP_NODELAY true
#endif
#include <httplib.h>
#include <signal.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "demoshop/DemoShop.h"
#include "demoshop/StoreDocuments.h"
#include "platform/text/TextFormat.h"
#include "runner/DemoShopCommand.h"
#include "support/RealData.h"
#include "support/TempFolder.h"

namespace Pelmora::Demo {
namespace {

using nlohmann::json;

const std::string kApi = "/wp-json/wc/v3";

std::string Base64(const std::string& text) { return Platform::Base64Encode(text); }

httplib::Client ClientFor(int port) {
  httplib::Client client("127.0.0.1", port);
  // The library's compiled default leaves Nagle's algorithm on.
  client.set_tcp_nodelay(true);
  return client;
}

// A query string "a=1&b=2" as a map; the pages write only plain values.
std::map<std::string, std::string> Query(const std::string& url) {
  // For "/?id=1201&height=100" the map holds id "1201" and height "100". A name without "=" gets
  // an empty value, and a repeated name keeps its last one.
  std::map<std::string, std::string> values;
  auto q = url.find('?');
  if (q == std::string::npos) return values;
  std::string rest = url.substr(q + 1);
  while (!rest.empty()) {
    auto amp = rest.find('&');
    auto piece = rest.substr(0, amp);
    auto eq = piece.find('=');
    values[piece.substr(0, eq)] = eq == std::string::npos ? "" : piece.substr(eq + 1);
    // Without another "&" the rest becomes empty, which ends the loop; amp + 1 would wrap around
    // to 0 there and read the same piece for ever.
    rest = amp == std::string::npos ? "" : rest.substr(amp + 1);
  }
  return values;
}

// Every href of a page, with the character references that the page writes decoded.
std::vector<std::string> Links(const std::string& html) {
  std::vector<std::string> links;
  for (auto at = html.find("href=\""); at != std::string::npos; at = html.find("href=\"", at + 1)) {
    // Six is the length of href=" with its quote, so start is the first character of the address.
    auto start = at + 6;
    auto link = html.substr(start, html.find('"', start) - start);
    // The search goes on behind the "&" just written, so one level is decoded: "&amp;amp;" becomes
    // "&amp;" and not "&".
    for (auto amp = link.find("&amp;"); amp != std::string::npos; amp = link.find("&amp;", amp + 1))
      link.replace(amp, 5, "&");
    links.push_back(link);
  }
  return links;
}

// Starts a shop of its own for each test, on a free port, with the bundled catalogue and a
// callback that records the requests. A failed start is a fatal failure in SetUp, so the test body
// doesn't run.
class DemoShopTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(shop.Start()) << shop.Error(); }

  httplib::Client Client() const { return ClientFor(shop.Port()); }

  // Sends the shop's account along; tests of the public parts or of refusals use Client() instead,
  // which has no credentials.
  httplib::Result Api(const std::string& path) {
    auto client = Client();
    client.set_basic_auth(shop.Account().user.c_str(), shop.Account().password.c_str());
    return client.Get((kApi + path).c_str());
  }

  // Checks status and content type and returns the parsed body. No answer gives a null value and a
  // body that isn't JSON a discarded one, without an exception, so callers that index into the
  // result should know it is an object first. The checks are EXPECTs because an ASSERT can't be
  // used in a function that returns a value.
  json ApiJson(const std::string& path, int status = 200) {
    auto res = Api(path);
    EXPECT_TRUE(res) << path;
    if (!res) return nullptr;
    EXPECT_EQ(res->status, status) << path << "\n" << res->body;
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json; charset=UTF-8") << path;
    return json::parse(res->body, nullptr, false);
  }

  // The pointer leads into the record, which must outlive it, so don't pass a temporary and keep
  // the result. The record must have "attributes"; a name that isn't there gives nullptr.
  static const json* AttributeNamed(const json& record, const std::string& name) {
    for (const auto& attribute : record["attributes"])
      if (attribute["name"] == name) return &attribute;
    return nullptr;
  }

  // Returns a copy made under the lock that the shop's callback takes too, so the caller can walk
  // it while requests still come in.
  std::vector<DemoShopRequest> Requests() {
    std::lock_guard lock(mutex);
    return requests;
  }

  // The mutex and the list stand before the shop because members are destroyed in reverse order:
  // the callback uses both, so they have to outlive the shop.
  std::mutex mutex;
  std::vector<DemoShopRequest> requests;
  DemoShop shop{DemoShopOptions{DefaultDemoShopCatalogue(), 0, [this](const DemoShopRequest& request) {
                                  std::lock_guard lock(mutex);
                                  requests.push_back(request);
                                }}};
};

TEST_F(DemoShopTest, AProductCarriesTheFieldsTheAppReadsWithItsDefaultSizeFirst) {
  auto product = ApiJson("/products/1201");
  ASSERT_TRUE(product.is_object());
  ASSERT_TRUE(product["id"].is_number_integer());
  EXPECT_EQ(product["id"], 1201);
  EXPECT_EQ(product["name"], "Zomer aan de Dijk");
  EXPECT_EQ(product["permalink"], shop.BaseUrl() + "/product/zomer-aan-de-dijk/");
  // The price is a JSON text while the id above is a number. A numeric 245 would not compare equal
  // here.
  EXPECT_EQ(product["price"], "245");
  EXPECT_EQ(product["sku"], "TVH-1201");
  EXPECT_NE(product["description"].get<std::string>().find("<p>"), std::string::npos);
  EXPECT_EQ(product["images"][0]["src"], shop.BaseUrl() + "/images/zomer-aan-de-dijk.jpg");
  // The demo places this artwork and measures it: 0.70 m wide at its default size.
  const auto* height = AttributeNamed(product, "Hoogte (cm)");
  const auto* width = AttributeNamed(product, "Breedte (cm)");
  ASSERT_TRUE(height && width);
  EXPECT_EQ((*height)["options"][0], "100");
  EXPECT_EQ((*width)["options"][0], "70");
}

TEST_F(DemoShopTest, EveryProductAgreesWithItsVariationsPicturesAndPage) {
  ASSERT_GE(shop.Catalogue().artworks.size(), 6u);
  bool someVariationHasAPicture = false;
  for (const auto& artwork : shop.Catalogue().artworks) {
    SCOPED_TRACE(artwork.slug);
    auto id = std::to_string(artwork.id);
    auto product = ApiJson("/products/" + id);
    // The page size of 100 matters: without it a list stops at ten, and the artwork with twelve
    // sizes would fail the count below.
    auto res = Api("/products/" + id + "/variations?per_page=100");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->get_header_value("X-WP-Total"), std::to_string(artwork.sizes.size()));
    auto variations = json::parse(res->body);
    ASSERT_EQ(variations.size(), artwork.sizes.size());

    std::vector<long> ids;
    for (const auto& v : variations) ids.push_back(v["id"].get<long>());
    // The vectors are compared in order, so the product must name its variations in the sequence
    // in which the list gives them.
    EXPECT_EQ(product["variations"].get<std::vector<long>>(), ids);

    const auto& heights = (*AttributeNamed(product, "Hoogte (cm)"))["options"];
    const auto& widths = (*AttributeNamed(product, "Breedte (cm)"))["options"];
    // The first variation is the default size, so its measures must equal the first option of both
    // attributes.
    EXPECT_EQ((*AttributeNamed(variations[0], "Hoogte (cm)"))["option"], heights[0]);
    EXPECT_EQ((*AttributeNamed(variations[0], "Breedte (cm)"))["option"], widths[0]);
    for (const auto& v : variations) {
      auto h = (*AttributeNamed(v, "Hoogte (cm)"))["option"];
      auto w = (*AttributeNamed(v, "Breedte (cm)"))["option"];
      EXPECT_NE(std::find(heights.begin(), heights.end(), h), heights.end()) << h;
      EXPECT_NE(std::find(widths.begin(), widths.end(), w), widths.end()) << w;
      // The record fetched by its own address must match the list entry in full, field by field.
      EXPECT_EQ(ApiJson("/products/" + id + "/variations/" + std::to_string(v["id"].get<long>())), v);
      EXPECT_TRUE(v["price"].is_string() && !v["price"].get<std::string>().empty());
      // Collected over the whole catalogue and checked after the loop, since a single artwork may
      // well have no picture for its sizes.
      someVariationHasAPicture |= !v["images"].empty();
    }

    // Every address the product gives points into this shop and answers.
    auto client = Client();
    std::vector<std::string> addresses{product["permalink"]};
    // The product is one object and the variations are an array. Wrapping the object in an array
    // lets one loop gather the picture addresses of both.
    for (const auto& record : {product, variations})
      for (const auto& r : record.is_array() ? record : json::array({record}))
        for (const auto& image : r["images"]) addresses.push_back(image["src"]);
    for (const auto& address : addresses) {
      // rfind with position 0 tests for a prefix. It is an ASSERT because the next line cuts the
      // base address off by its length, which makes sense only if the address starts with it.
      ASSERT_EQ(address.rfind(shop.BaseUrl(), 0), 0u) << address;
      auto answer = client.Get(address.substr(shop.BaseUrl().size()).c_str());
      ASSERT_TRUE(answer) << address;
      EXPECT_EQ(answer->status, 200) << address;
    }
  }
  EXPECT_TRUE(someVariationHasAPicture);
}

TEST_F(DemoShopTest, AVariationIsFoundByIdWithItsOwnSizePriceAndPicture) {
  auto framed = ApiJson("/products/1204/variations/1254");
  ASSERT_TRUE(framed["id"].is_number_integer());
  EXPECT_EQ(framed["id"], 1254);
  EXPECT_EQ(framed["price"], "329.50");
  EXPECT_EQ(framed["sku"], "TVH-1204-100x100");
  // Just the start is compared, so a variation's link may go on behind the product's address.
  EXPECT_EQ(framed["permalink"].get<std::string>().rfind(shop.BaseUrl() + "/product/de-rode-draad/", 0), 0u);
  EXPECT_EQ((*AttributeNamed(framed, "Hoogte (cm)"))["option"], "100");
  EXPECT_EQ((*AttributeNamed(framed, "Breedte (cm)"))["option"], "100");
  ASSERT_EQ(framed["images"].size(), 1u);
  EXPECT_EQ(framed["images"][0]["src"], shop.BaseUrl() + "/images/de-rode-draad-ingelijst.jpg");

  auto plain = ApiJson("/products/1204/variations/1252");
  // A variation without its own picture has an empty array, not a missing key or null.
  EXPECT_TRUE(plain["images"].is_array() && plain["images"].empty());
  EXPECT_EQ((*AttributeNamed(plain, "Breedte (cm)"))["option"], "30");
}

TEST_F(DemoShopTest, VariationsArePagedWithTheirTotals) {
  // "Getijden" has twelve sizes, variations 1231 to 1242 in order.
  struct Case {
    std::string query;
    std::size_t count;
    long first;
    std::string pages;
  };
  // With twelve sizes and the default of ten a page there are two pages, the second with 1241 and
  // 1242. Five a page gives three pages, and page 3 skips ten and again starts at 1241. Seven a
  // page rounds up to two. The number 92233720368547760 still fits in 64 signed bits, but times
  // 100 it doesn't, so an offset worked out by plain multiplication would overflow. The last
  // number doesn't fit at all. These pages are empty with status 200, not errors.
  const Case cases[] = {
      {"", 10, 1231, "2"},
      {"?page=1", 10, 1231, "2"},
      {"?page=2", 2, 1241, "2"},
      {"?page=3", 0, 0, "2"},
      {"?per_page=5&page=3", 2, 1241, "3"},
      {"?per_page=12", 12, 1231, "1"},
      {"?per_page=100", 12, 1231, "1"},
      {"?per_page=1&page=12", 1, 1242, "12"},
      // Pages far past the last are empty too, however the number is written.
      {"?per_page=100&page=92233720368547760", 0, 0, "1"},
      {"?per_page=7&page=9223372036854775807", 0, 0, "2"},
      {"?page=99999999999999999999999", 0, 0, "2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    auto res = Api("/products/1203/variations" + c.query);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("X-WP-Total"), "12");
    EXPECT_EQ(res->get_header_value("X-WP-TotalPages"), c.pages);
    auto list = json::parse(res->body);
    ASSERT_EQ(list.size(), c.count);
    // An empty page has no first entry to look at; the 0 in those rows is a filler.
    if (c.count) {
      EXPECT_EQ(list[0]["id"], c.first);
    }
  }

  // Both pages in a row must give 1231 to 1242 in order, which shows that no variation is lost or
  // repeated where one page ends and the next begins.
  std::vector<long> ids;
  for (const char* page : {"1", "2"})
    for (const auto& v : ApiJson(std::string("/products/1203/variations?page=") + page)) ids.push_back(v["id"]);
  std::vector<long> expected;
  for (long id = 1231; id <= 1242; ++id) expected.push_back(id);
  EXPECT_EQ(ids, expected);
}

TEST_F(DemoShopTest, PagingOutOfRangeIsRefusedInTheShopsErrorShape) {
  // Each query is paired with the parameter the error must name. A per_page that is present but
  // empty is refused, while leaving it out gives the default. A per_page too large for an integer
  // is refused as well, unlike a huge page number, which gives an empty page in the test above.
  const std::pair<std::string, std::string> cases[] = {
      {"per_page=0", "per_page"},
      {"per_page=101", "per_page"},
      {"per_page=-1", "per_page"},
      {"per_page=abc", "per_page"},
      {"per_page=2.5", "per_page"},
      {"per_page=", "per_page"},
      {"per_page=99999999999999999999", "per_page"},
      {"page=0", "page"},
      {"page=-2", "page"},
      {"page=x", "page"},
  };
  for (const auto& [query, parameter] : cases) {
    SCOPED_TRACE(query);
    auto error = ApiJson("/products/1203/variations?" + query, 400);
    EXPECT_EQ(error["code"], "rest_invalid_param");
    EXPECT_EQ(error["data"]["status"], 400);
    EXPECT_TRUE(error["data"]["params"].contains(parameter));
  }
}

TEST_F(DemoShopTest, UnknownProductsAndVariationsOfAnotherProductAreNotFound) {
  // The code tells which id failed. With an unknown product the product's code comes back even if
  // the variation exists elsewhere, as with 9999 and 1211. With a known product and a variation
  // that isn't its own, the variation's code comes back.
  const std::pair<std::string, std::string> cases[] = {
      {"/products/9999", "woocommerce_rest_product_invalid_id"},
      {"/products/1211", "woocommerce_rest_product_invalid_id"},  // a variation's id
      {"/products/99999999999999999999", "woocommerce_rest_product_invalid_id"},
      {"/products/9999/variations", "woocommerce_rest_product_invalid_id"},
      {"/products/9999/variations/1211", "woocommerce_rest_product_invalid_id"},
      {"/products/1201/variations/1221", "woocommerce_rest_product_variation_invalid_id"},  // 1202's
      {"/products/1201/variations/1201", "woocommerce_rest_product_variation_invalid_id"},
      {"/products/1201/variations/9999", "woocommerce_rest_product_variation_invalid_id"},
  };
  for (const auto& [path, code] : cases) {
    SCOPED_TRACE(path);
    auto error = ApiJson(path, 404);
    // The whole body is compared, so an extra field fails too. The outer parentheses keep the
    // macro from splitting the braces at their commas.
    EXPECT_EQ(error, (json{{"code", code}, {"message", "Invalid ID."}, {"data", {{"status", 404}}}}));
  }
  // An id that isn't a number matches no route, whereas the twenty-digit one above does and is
  // reported as an invalid id.
  for (const char* path : {"/products/abc", "/products/1201/reviews", "/orders"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(ApiJson(path, 404)["code"], "rest_no_route");
  }
}

TEST_F(DemoShopTest, TheApiAnswersOnlyTheAccountButPicturesAndPagesArePublic) {
  const auto& account = shop.Account();
  // The values range from no header at all, for the empty text, through passwords one character
  // too long or too short, to a right account under the wrong scheme or behind stray characters.
  // Both near misses in length matter because a comparison that stops at the shorter text would
  // accept one of them.
  const std::string refused[] = {
      "",
      "Basic " + Base64(account.user + ":wrong"),
      "Basic " + Base64(account.user + ":" + account.password + "x"),
      "Basic " + Base64(account.user + ":" + account.password.substr(0, account.password.size() - 1)),
      "Basic " + Base64(account.user + ":"),
      "Basic " + Base64("Demo:" + account.password),
      "Basic " + Base64(account.password),
      "Basic " + Base64(":" + account.password),
      "Basic !!!" + Base64(account.user + ":" + account.password),
      "Bearer " + Base64(account.user + ":" + account.password),
      "Basic",
  };
  auto client = Client();
  for (const auto& header : refused) {
    SCOPED_TRACE(header);
    httplib::Headers headers;
    if (!header.empty()) headers.emplace("Authorization", header);
    // The single product and the list are both tried, so a route that skips the account check
    // would show.
    for (const auto& path : {kApi + "/products/1201", kApi + "/products/1201/variations"}) {
      auto res = client.Get(path.c_str(), headers);
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 401);
      auto error = json::parse(res->body);
      EXPECT_EQ(error["code"], "woocommerce_rest_cannot_view");
      EXPECT_EQ(error["data"]["status"], 401);
    }
  }
  // The scheme's name is case-insensitive.
  auto accepted = client.Get((kApi + "/products/1201").c_str(),
                             {{"Authorization", "basic " + Base64(account.user + ":" + account.password)}});
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->status, 200);

  // The same client sends no credentials of its own here, since the accepted header above belonged
  // to that one request.
  for (const char* path : {"/", "/product/polderlicht/", "/images/polderlicht.jpg"}) {
    auto res = client.Get(path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << path;
  }
}

TEST_F(DemoShopTest, TheRequestLogSeesEveryRequestButNeverTheAccount) {
  Api("/products/1202");
  Client().Get((kApi + "/products/1202").c_str());
  Api("/products/1203/variations?per_page=5&page=2");
  Client().Get("/images/getijden.jpg");
  Client().Post("/wp-json/wc/v3/products", "{}", "application/json");

  // Refused and unknown requests are logged like the others. Entry 1 is the product asked for
  // without the account, entry 4 the POST to an address that has no such method.
  auto log = Requests();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0].method, "GET");
  EXPECT_EQ(log[0].target, kApi + "/products/1202");
  EXPECT_EQ(log[0].status, 200);
  EXPECT_EQ(log[1].status, 401);
  EXPECT_EQ(log[2].target, kApi + "/products/1203/variations?per_page=5&page=2");
  EXPECT_EQ(log[3].target, "/images/getijden.jpg");
  EXPECT_EQ(log[4].method, "POST");
  EXPECT_EQ(log[4].status, 404);
  const auto& account = shop.Account();
  // The password is looked for as plain text and in the Base64 form in which it travels in the
  // Authorization header.
  for (const auto& request : log)
    for (const auto& text : {request.method, request.target}) {
      EXPECT_EQ(text.find(account.password), std::string::npos);
      EXPECT_EQ(text.find(Base64(account.user + ":" + account.password)), std::string::npos);
    }
}

TEST_F(DemoShopTest, PicturesComeWithTheirTypeInTheProportionsOfTheSizeTheyShow) {
  auto client = Client();
  tjhandle decoder = tjInitDecompress();
  ASSERT_TRUE(decoder);
  std::size_t total = 0;
  for (const auto& artwork : shop.Catalogue().artworks) {
    // Pairs every picture with the size whose proportions it must have: the artwork's own with the
    // default size, the others with the size that names them. The pointers lead into the shop's
    // catalogue, which stays in place during the test.
    std::vector<std::pair<std::string, const DemoShopSize*>> pictures{{artwork.picture, &artwork.sizes.front()}};
    for (const auto& size : artwork.sizes)
      if (size.picture) pictures.emplace_back(*size.picture, &size);
    for (const auto& [name, size] : pictures) {
      SCOPED_TRACE(name);
      auto res = client.Get(("/images/" + name).c_str());
      ASSERT_TRUE(res);
      ASSERT_EQ(res->status, 200);
      EXPECT_EQ(res->get_header_value("Content-Type"), "image/jpeg");
      total += res->body.size();
      // A limit for each picture of 150 KiB; the sum over the catalogue is held under 2 MiB at the
      // end.
      EXPECT_LT(res->body.size(), 150u * 1024);

      auto* bytes = reinterpret_cast<const unsigned char*>(res->body.data());
      int width = 0, height = 0, subsampling = 0, colourspace = 0;
      ASSERT_EQ(tjDecompressHeader3(decoder, bytes, res->body.size(), &width, &height, &subsampling, &colourspace), 0);
      // Three bytes a pixel for TJPF_RGB. The cast comes first so that the product is worked out
      // in size_t and not in int.
      std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3);
      // Decodes all the pixels, because the header alone would still read well if the data behind
      // it were cut off. The 0 after the width means rows without padding, which the size of the
      // buffer relies on.
      ASSERT_EQ(tjDecompress2(decoder, bytes, res->body.size(), pixels.data(), width, 0, height, TJPF_RGB, 0), 0);
      // Within a pixel of the size's proportions.
      double expected = std::stod(size->width) / std::stod(size->height);
      // A size of 70 by 100 has the ratio 0.7. At 700 by 1000 pixels the tolerance is 1/700, about
      // 0.0014, which leaves room for rounding a side to whole pixels.
      EXPECT_NEAR(static_cast<double>(width) / height, expected, 1.0 / std::min(width, height));
    }
  }
  tjDestroy(decoder);
  EXPECT_LT(total, 2u * 1024 * 1024);
}

TEST_F(DemoShopTest, PicturePathsCannotLeaveThePictureList) {
  auto client = Client();
  client.set_url_encode(false);  // send every path exactly as written
  // Covers parent folders in plain and encoded form, an encoded backslash, absolute paths, a
  // doubled slash, an encoded zero byte and near misses of getijden.jpg in case or with a trailing
  // slash. The catalogue is among the targets because it holds the account.
  const char* paths[] = {
      "/images/../catalogue.json",
      "/images/..%2Fcatalogue.json",
      "/images/%2E%2E%2Fcatalogue.json",
      "/images/..%5Ccatalogue.json",
      "/images/../../../../etc/passwd",
      "/images/%2Fetc%2Fpasswd",
      "/images//etc/passwd",
      "/images/catalogue.json",
      "/images/images/getijden.jpg",
      "/images/./getijden.jpg",
      "/images/",
      "/images/.",
      "/images/getijden.jpg%00.txt",
      "/images/GETIJDEN.JPG",
      "/images/getijden.jpg/",
  };
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    auto res = client.Get(path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
    EXPECT_EQ(res->body.find(shop.Account().password), std::string::npos);
    // Compared as a prefix, so a charset may follow. The refusal is a page and not the bytes of
    // some file.
    EXPECT_EQ(res->get_header_value("Content-Type").rfind("text/html", 0), 0u);
  }
}

TEST_F(DemoShopTest, TheSiteLinksEveryArtworkInArWithAnOfferedSize) {
  auto client = Client();
  const auto& catalogue = shop.Catalogue();
  // Checks every AR link of a page; counts those that name a variation and collects the
  // artworks linked at their default size.
  auto checkArLinks = [&](const std::string& page, int& withVariation, std::set<long>& atDefaultSize) {
    // The ASSERTs in here leave just this call of the lambda, not the test. The counters then hold
    // what was found up to the bad link, and the test goes on.
    for (const auto& link : Links(page)) {
      if (link.rfind("https://ar.", 0) != 0) continue;
      SCOPED_TRACE(link);
      auto query = Query(link);
      ASSERT_EQ(link.substr(0, link.find('?')), "https://ar.127.0.0.1/");
      // A link without an id reads as 0, since the lookup adds an empty text and atol turns that
      // into 0.
      const auto* artwork = catalogue.Find(std::atol(query["id"].c_str()));
      ASSERT_TRUE(artwork);
      const DemoShopSize* size = nullptr;
      // Height and width must both match, and as texts: "70" and "70.0" would be different sizes.
      for (const auto& s : artwork->sizes)
        if (s.height == query["height"] && s.width == query["width"]) size = &s;
      ASSERT_TRUE(size) << "not a size of the artwork";
      // A variationID must belong to the size that the link's own height and width name. A link
      // without one counts if it shows the default size; for another size it is accepted but not
      // counted.
      if (query.count("variationID")) {
        EXPECT_EQ(query["variationID"], std::to_string(size->variationId));
        ++withVariation;
      } else if (size == &artwork->sizes.front()) {
        atDefaultSize.insert(artwork->id);
      }
    }
  };

  auto home = client.Get("/");
  ASSERT_TRUE(home);
  ASSERT_EQ(home->status, 200);
  EXPECT_EQ(home->get_header_value("Content-Type"), "text/html; charset=UTF-8");
  int withVariation = 0;
  std::set<long> linked;
  checkArLinks(home->body, withVariation, linked);
  // The set holds each artwork once however often the page links it, so equal sizes mean that none
  // is left out.
  EXPECT_EQ(linked.size(), catalogue.artworks.size());
  EXPECT_GE(withVariation, 1);

  auto links = Links(home->body);
  for (const auto& artwork : catalogue.artworks) {
    SCOPED_TRACE(artwork.slug);
    auto permalink = shop.BaseUrl() + "/product/" + artwork.slug + "/";
    EXPECT_NE(std::find(links.begin(), links.end(), permalink), links.end());
    auto page = client.Get(("/product/" + artwork.slug + "/").c_str());
    ASSERT_TRUE(page);
    ASSERT_EQ(page->status, 200);
    int sizesLinked = 0;
    std::set<long> unused;
    checkArLinks(page->body, sizesLinked, unused);
    // Here every size of the artwork must be linked with its variationID. This is a plain count,
    // so a size linked twice fails as well as one left out.
    EXPECT_EQ(sizesLinked, static_cast<int>(artwork.sizes.size()));
  }
  auto missing = client.Get("/product/bestaat-niet/");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
}

// The keys of a JSON object, in order.
std::vector<std::string> Keys(const json& object) {
  // Takes the top level only, without the values, so two answers can be compared in shape while
  // their contents differ. Keys inside nested objects are not looked at.
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  std::sort(keys.begin(), keys.end());
  return keys;
}

TEST_F(DemoShopTest, WordpressServesEveryPictureAsMediaAndTwoPostsOpenToAll) {
  auto client = Client();  // no account: published media and posts need none
  const auto product = ApiJson("/products/1201");
  // Refers into product, which therefore has to stay alive for the comparisons below.
  const json& image = product["images"][0];
  auto media = client.Get(("/wp-json/wp/v2/media/" + std::to_string(image["id"].get<long>())).c_str());
  ASSERT_TRUE(media);
  ASSERT_EQ(media->status, 200) << media->body;
  const json item = json::parse(media->body);
  EXPECT_EQ(item["id"], image["id"]);
  EXPECT_EQ(item["title"]["rendered"], "Zomer aan de Dijk");
  // The media item must lead to the very picture address that the product gives, so both ways to
  // the artwork end at one file.
  EXPECT_EQ(item["source_url"], image["src"]);
  EXPECT_EQ(item["media_type"], "image");
  EXPECT_EQ(item["mime_type"], "image/jpeg");
  EXPECT_EQ(item["caption"]["rendered"].get<std::string>().rfind("<p>", 0), 0u);

  std::vector<json> posts;
  for (const char* id : {"1", "2"}) {
    auto post = client.Get((std::string("/wp-json/wp/v2/posts/") + id).c_str());
    ASSERT_TRUE(post && post->status == 200) << id;
    posts.push_back(json::parse(post->body));
    EXPECT_EQ(posts.back()["id"], std::stoi(id));
    EXPECT_TRUE(posts.back()["title"]["rendered"].is_string());
    EXPECT_FALSE(posts.back().contains("source_url"));
  }
  auto missing = client.Get("/wp-json/wp/v2/posts/3");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);

  // The same keys as the site's own answers.
  const auto realMedia = Testing::ReadRealData("wp-media.json");
  const auto realPost = Testing::ReadRealData("wp-post.json");
  const auto realError = Testing::ReadRealData("wp-error-post-invalid-id.json");
  // The checks above don't need the recorded answers and have run by now. Without the files the
  // test is reported as skipped, but a failure from above still counts.
  if (!realMedia || !realPost || !realError) GTEST_SKIP() << "no real WordPress answers available";
  EXPECT_EQ(Keys(item), Keys(json::parse(*realMedia)));
  for (const auto& post : posts) EXPECT_EQ(Keys(post), Keys(json::parse(*realPost)));
  // The whole error body has to match the recorded one, message included, not just its keys.
  EXPECT_EQ(json::parse(missing->body), json::parse(*realError));
}

TEST_F(DemoShopTest, SuccessfulAnswersCarryValidatorsAndAreNotSentAgainWhenUnchanged) {
  auto client = Client();
  client.set_basic_auth(shop.Account().user.c_str(), shop.Account().password.c_str());
  // This first answer supplies the tag and the date that the cases below send back.
  auto first = client.Get((kApi + "/products/1201").c_str());
  ASSERT_TRUE(first && first->status == 200);
  const std::string tag = first->get_header_value("ETag");
  const std::string modified = first->get_header_value("Last-Modified");
  // Sixteen characters and the two quotes make 18. The quotes are part of the tag and must be sent
  // back with it.
  EXPECT_EQ(tag.size(), 18u) << tag;  // a quoted fingerprint
  EXPECT_NE(modified.find(" GMT"), std::string::npos) << modified;
  struct Case {
    httplib::Headers headers;
    bool account;
    int status;
  };
  // In the third case the tag doesn't match while the date does. The answer is 200 because
  // If-None-Match outranks If-Modified-Since, so a shop that accepted either one would fail here.
  const Case cases[] = {
      {{{"If-None-Match", tag}}, true, 304},
      {{{"If-Modified-Since", modified}}, true, 304},
      {{{"If-None-Match", "\"0000000000000000\""}, {"If-Modified-Since", modified}}, true, 200},
      {{{"If-None-Match", tag}}, false, 401},  // the account first: a tag opens nothing
  };
  for (const Case& c : cases) {
    // A new client for each case, so that the account set for one doesn't carry over to the case
    // that must be refused.
    auto conditional = ClientFor(shop.Port());
    if (c.account) conditional.set_basic_auth(shop.Account().user.c_str(), shop.Account().password.c_str());
    auto res = conditional.Get((kApi + "/products/1201").c_str(), c.headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << c.headers.begin()->first;
    if (c.status == 304) {
      EXPECT_EQ(res->body, "");
    }
  }
  // The tag of one product must not pass for another, or a client would keep showing the wrong
  // record.
  auto other = client.Get((kApi + "/products/1202").c_str(), {{"If-None-Match", tag}});
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 200);
  EXPECT_NE(other->get_header_value("ETag"), tag);
}

TEST_F(DemoShopTest, TheStoreApiGivesEveryProductAndVariationToAllWithPricesInCents) {
  auto client = Client();
  // Reads the catalogue file a second time by itself and takes the expected values from there. No
  // account is sent in this test.
  const auto catalogue = LoadDemoShopCatalogue(DefaultDemoShopCatalogue()).catalogue;
  ASSERT_TRUE(catalogue);
  for (const auto& artwork : catalogue->artworks) {
    const std::string path = "/wp-json/wc/store/v1/products/" + std::to_string(artwork.id);
    auto res = client.Get(path.c_str());
    ASSERT_TRUE(res && res->status == 200) << path;
    const json product = json::parse(res->body);
    EXPECT_EQ(product["prices"]["price"], MinorUnits(artwork.sizes.front().price));
    const json* height = AttributeNamed(product, "Hoogte (cm)");
    ASSERT_TRUE(height) << path;
    EXPECT_EQ((*height)["terms"][0]["name"], artwork.sizes.front().height);
    // The first term is the default size and must be marked so, in line with the price above,
    // which is that of the first size.
    EXPECT_TRUE((*height)["terms"][0]["default"].get<bool>());
    ASSERT_EQ(product["variations"].size(), artwork.sizes.size());
    for (std::size_t i = 0; i < artwork.sizes.size(); ++i) {
      const auto& size = artwork.sizes[i];
      EXPECT_EQ(product["variations"][i]["id"], size.variationId);
      // Variations are asked for under the same address as products, by their own id; the parent
      // field is what leads back to the artwork.
      auto variation = client.Get(("/wp-json/wc/store/v1/products/" + std::to_string(size.variationId)).c_str());
      ASSERT_TRUE(variation && variation->status == 200);
      const json v = json::parse(variation->body);
      EXPECT_EQ(v["parent"], artwork.id);
      EXPECT_EQ(v["sku"], size.sku);
      EXPECT_EQ(v["prices"]["price"], MinorUnits(size.price));
    }
  }
  auto missing = client.Get("/wp-json/wc/store/v1/products/999");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(json::parse(missing->body)["code"], "woocommerce_rest_product_invalid_id");
}

TEST(DemoShopStore, PricesAreWholeNumbersOfCents) {
  // A missing second decimal is filled up, so "249.5" and "249.50" both give "24950". Leading
  // zeros go, so "0.99" gives "99", but "0" stays "0" and doesn't become empty.
  const std::pair<const char*, const char*> cases[] = {{"245", "24500"}, {"249.5", "24950"}, {"249.50", "24950"},
                                                       {"0.99", "99"},   {"0", "0"},         {"1200.05", "120005"}};
  for (const auto& [price, cents] : cases) EXPECT_EQ(MinorUnits(price), cents) << price;
}

// Read once at the start, by name: nothing a request names reaches the file system.
TEST(DemoShopWebApp, IsServedAtAppWithItsWebAssemblyGzippedForThoseWhoTakeIt) {
  Testing::TempFolder temp;
  const auto site = temp.Path() / "site";
  std::filesystem::create_directories(site);
  // 200000 bytes that repeat the values 0 to 6. This compresses very well, so the limit of a tenth
  // below, 20000 bytes, is easy to keep once gzip is at work.
  std::string wasm(200000, '\0');
  for (std::size_t i = 0; i < wasm.size(); ++i) wasm[i] = static_cast<char>(i % 7);
  // The streams are temporaries that close at the end of their statements, so the files are
  // complete before the shop starts and reads them.
  std::ofstream(site / "index.html") << "<!DOCTYPE html><title>app</title>";
  std::ofstream(site / "pelmora.wasm", std::ios::binary) << wasm;
  // Lies one folder above the site, where the paths with ".." at the end of the test would lead.
  std::ofstream(temp.Path() / "secret.txt") << "not for the web";
  DemoShopOptions options;
  options.webApp = site;
  DemoShop shop(options);
  ASSERT_TRUE(shop.Start()) << shop.Error();
  auto client = ClientFor(shop.Port());
  // Keeps the client from unpacking the answer, so that the test sees the compressed bytes as they
  // were sent.
  client.set_decompress(false);

  auto page = client.Get("/app/");
  ASSERT_TRUE(page && page->status == 200);
  EXPECT_EQ(page->body, "<!DOCTYPE html><title>app</title>");
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");

  auto plain = client.Get("/app/pelmora.wasm");
  ASSERT_TRUE(plain && plain->status == 200);
  EXPECT_EQ(plain->body, wasm);
  EXPECT_EQ(plain->get_header_value("Content-Type"), "application/wasm");
  EXPECT_FALSE(plain->has_header("Content-Encoding"));
  auto gzipped = client.Get("/app/pelmora.wasm", {{"Accept-Encoding", "gzip, deflate"}});
  ASSERT_TRUE(gzipped && gzipped->status == 200);
  EXPECT_EQ(gzipped->get_header_value("Content-Encoding"), "gzip");
  EXPECT_LT(gzipped->body.size(), wasm.size() / 10);
  // The two bytes that open every gzip stream: the body really is compressed, not just labelled
  // so.
  EXPECT_EQ(gzipped->body.substr(0, 2), "\x1f\x8b");

  for (const char* path : {"/app/../secret.txt", "/app/secret.txt", "/app/%2e%2e/secret.txt", "/app/missing.js"}) {
    auto res = client.Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 404) << path;
  }
}

TEST(DemoShop, StartsOnAFreePortStopsCleanlyAndFreesThePort) {
  DemoShop first;
  EXPECT_FALSE(first.Running());
  first.Stop();  // not started: nothing to do
  ASSERT_TRUE(first.Start()) << first.Error();
  const int port = first.Port();
  EXPECT_GT(port, 0);
  EXPECT_EQ(first.BaseUrl(), "http://127.0.0.1:" + std::to_string(port));
  {
    // The block ends the client and its connection before the shop is stopped below.
    auto client = ClientFor(port);
    auto res = client.Get("/");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
  }
  first.Stop();
  // A second Stop must do no harm, like the one before the start.
  first.Stop();
  EXPECT_FALSE(first.Running());
  // The result is empty when no connection comes about, so this expects that nothing listens on
  // the port now.
  EXPECT_FALSE(ClientFor(port).Get("/"));

  // Asks for the very port that the first shop had, which works only if that shop has let go of
  // it.
  DemoShop second(DemoShopOptions{DefaultDemoShopCatalogue(), port, {}});
  ASSERT_TRUE(second.Start()) << second.Error();
  EXPECT_EQ(second.Port(), port);
  ASSERT_TRUE(first.Start()) << first.Error();  // and a stopped shop starts again
  // The first shop was made without a port, so it looks for a free one again and can't get the old
  // one while the second shop holds it.
  EXPECT_NE(first.Port(), port);

  // The port is taken now: a free one, when that will do.
  DemoShop third(DemoShopOptions{DefaultDemoShopCatalogue(), port, {}, true});
  // The last option, true, allows another port when the wanted one is taken. Without it the start
  // fails, as the test of a taken port shows.
  ASSERT_TRUE(third.Start()) << third.Error();
  EXPECT_NE(third.Port(), port);
  EXPECT_TRUE(ClientFor(third.Port()).Get("/"));
}

TEST(DemoShop, StopsWhileAClientKeepsItsConnectionOpen) {
  DemoShop shop;
  ASSERT_TRUE(shop.Start()) << shop.Error();
  auto client = ClientFor(shop.Port());
  // The connection stays open after the answer, so Stop below meets a client that is idle but
  // still there.
  client.set_keep_alive(true);
  ASSERT_TRUE(client.Get("/"));
  shop.Stop();  // returns: the idle connection is given up after the keep-alive time-out
  EXPECT_FALSE(shop.Running());
}

TEST(DemoShop, ATakenPortIsAnErrorThatNamesThePort) {
  DemoShop first;
  ASSERT_TRUE(first.Start()) << first.Error();
  DemoShop second(DemoShopOptions{DefaultDemoShopCatalogue(), first.Port(), {}});
  EXPECT_FALSE(second.Start());
  EXPECT_FALSE(second.Running());
  // The message must name address and port together, so that a user can tell which one is in use.
  EXPECT_NE(second.Error().find("127.0.0.1:" + std::to_string(first.Port())), std::string::npos) << second.Error();
  EXPECT_EQ(second.Error().find(first.Account().password), std::string::npos);
  // The failed start must leave the running shop alone.
  auto res = ClientFor(first.Port()).Get("/");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
 public:
  void Set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    // The old value is copied before setenv, since the pointer from getenv may no longer hold
    // after the variable changes. A variable that wasn't set is kept as nullopt, apart from one
    // that was set but empty.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name, value, 1);
  }
  ~ScopedEnvironment() {
    // Goes backwards because a name can be set twice. If the password variable was unset, then set
    // to "another secret" and then to "", the list holds nullopt and "another secret". Undone from
    // the end, the last step unsets it; from the front, "another secret" would stay behind for
    // later tests.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(DemoShop, TheEnvironmentOverridesTheCataloguesAccount) {
  // Taken from the file before the variables are set, and copied, because the load result is gone
  // after this line.
  auto fromCatalogue = LoadDemoShopCatalogue(DefaultDemoShopCatalogue()).catalogue->account;
  ScopedEnvironment environment;
  environment.Set("PELMORA_DEMO_SHOP_USER", "tester");
  environment.Set("PELMORA_DEMO_SHOP_PASSWORD", "another secret");
  DemoShop shop;
  ASSERT_TRUE(shop.Start()) << shop.Error();
  EXPECT_EQ(shop.Account().user, "tester");
  EXPECT_EQ(shop.Account().password, "another secret");

  auto client = ClientFor(shop.Port());
  client.set_basic_auth(fromCatalogue.user.c_str(), fromCatalogue.password.c_str());
  EXPECT_EQ(client.Get((kApi + "/products/1201").c_str())->status, 401);
  client.set_basic_auth("tester", "another secret");
  EXPECT_EQ(client.Get((kApi + "/products/1201").c_str())->status, 200);

  // An empty variable is no override.
  environment.Set("PELMORA_DEMO_SHOP_PASSWORD", "");
  // The password falls back to the catalogue's while the user still comes from the environment:
  // the two are overridden one by one.
  EXPECT_EQ(DemoShopAccountFromEnvironment(fromCatalogue).password, fromCatalogue.password);
  EXPECT_EQ(DemoShopAccountFromEnvironment(fromCatalogue).user, "tester");
}

// Gives each test a folder of its own and the bundled catalogue as JSON to alter. The process id
// and the test's name are in the folder's name, so runs at the same time don't share files; the
// folder is removed at the end.
class DemoShopCatalogueTest : public ::testing::Test {
 protected:
  DemoShopCatalogueTest() {
    folder = std::filesystem::temp_directory_path() / ("pelmora-demo-shop-" + std::to_string(getpid()) + "-" +
                                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder);
    std::ifstream in(DefaultDemoShopCatalogue());
    bundled = json::parse(in);
  }
  ~DemoShopCatalogueTest() override { std::filesystem::remove_all(folder); }

  // Replaces an earlier file of the same name. The stream closes within its statement, so the text
  // is on disk when the path is returned.
  std::filesystem::path Write(const std::string& text) {
    auto file = folder / "catalogue.json";
    std::ofstream(file) << text;
    return file;
  }

  std::filesystem::path folder;
  json bundled;
};

TEST_F(DemoShopCatalogueTest, BrokenCataloguesAreRefusedWithTheReasonButNotTheAccount) {
  // The change turns a good catalogue into one with a single fault, and expected is a part of the
  // message that must come back.
  struct Case {
    const char* fault;
    std::function<void(json&)> change;
    std::string expected;
  };
  // Product and variation ids share one range of numbers: a variation numbered 1202 clashes with
  // the product of that number. Messages give the place counted from 0, so the third artwork is
  // artworks[2]. Numbers must be texts with a point and no unit, so "70cm" and "329,50" are
  // refused.
  const Case cases[] = {
      {"no account", [](json& c) { c.erase("account"); }, "\"account\""},
      {"empty password", [](json& c) { c["account"]["password"] = ""; }, "\"password\" must not be empty"},
      {"numeric password", [](json& c) { c["account"]["password"] = 1234; }, "\"password\" must be a text"},
      {"no artworks", [](json& c) { c["artworks"] = json::array(); }, "\"artworks\""},
      {"no sizes", [](json& c) { c["artworks"][2]["sizes"] = json::array(); }, "artworks[2]: \"sizes\""},
      {"product id twice", [](json& c) { c["artworks"][1]["id"] = 1201; }, "the id 1201 is used twice"},
      {"variation id twice", [](json& c) { c["artworks"][1]["sizes"][0]["variation"] = 1211; }, "1211 is used twice"},
      {"variation id of a product", [](json& c) { c["artworks"][0]["sizes"][2]["variation"] = 1202; },
       "1202 is used twice"},
      {"id as text", [](json& c) { c["artworks"][0]["id"] = "1201"; }, "artworks[0]: \"id\""},
      {"size twice", [](json& c) { c["artworks"][0]["sizes"][1] = c["artworks"][0]["sizes"][0]; }, "appears twice"},
      {"width with unit", [](json& c) { c["artworks"][0]["sizes"][0]["width"] = "70cm"; }, "sizes[0]: \"width\""},
      {"zero height", [](json& c) { c["artworks"][0]["sizes"][0]["height"] = "0.0"; }, "sizes[0]: \"height\""},
      {"decimal comma", [](json& c) { c["artworks"][3]["sizes"][3]["price"] = "329,50"; }, "\"price\""},
      {"parent folder", [](json& c) { c["artworks"][0]["picture"] = "../catalogue.json"; }, "\"picture\""},
      {"sub folder", [](json& c) { c["artworks"][0]["picture"] = "sub/zomer.jpg"; }, "\"picture\""},
      {"other type", [](json& c) { c["artworks"][0]["sizes"][1]["picture"] = "zomer.gif"; }, "\"picture\""},
      {"hidden file", [](json& c) { c["artworks"][0]["picture"] = ".zomer.jpg"; }, "\"picture\""},
      {"slug with space", [](json& c) { c["artworks"][0]["slug"] = "zomer dijk"; }, "\"slug\""},
      {"slug twice", [](json& c) { c["artworks"][1]["slug"] = "zomer-aan-de-dijk"; }, "slug"},
  };
  const std::string password = bundled["account"]["password"];
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    // A fresh copy for each case, so the faults don't add up and each message belongs to its own
    // change.
    json changed = bundled;
    c.change(changed);
    auto result = LoadDemoShopCatalogue(Write(changed.dump(2)));
    EXPECT_FALSE(result.catalogue);
    EXPECT_NE(result.error.find(c.expected), std::string::npos) << result.error;
    EXPECT_EQ(result.error.find(password), std::string::npos) << result.error;
  }
}

TEST_F(DemoShopCatalogueTest, AShopWithoutItsCatalogueOrPicturesDoesNotStart) {
  struct Case {
    const char* fault;
    std::string text;  // empty: no file at all
    std::string expected;
  };
  // A made-up password for the cut-off text, so that a search for it finds nothing by chance.
  const std::string password = "geheim-wachtwoord-42";
  // The last case is the bundled catalogue unchanged, which is valid in itself but lies in a
  // folder without its pictures.
  const Case cases[] = {
      {"no file", "", "cannot read the catalogue"},
      // The fault lies right at the password: the error must not quote it.
      {"unterminated text", R"({"shop": "x", "account": {"user": "demo", "password": ")" + password, "not valid JSON"},
      {"not an object", "[1, 2]", "must be a JSON object"},
      {"missing picture", bundled.dump(), "is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    // Clears away the file of the case before, so that "no file" holds wherever it stands in the
    // list.
    std::filesystem::remove(folder / "catalogue.json");
    auto file = c.text.empty() ? folder / "catalogue.json" : Write(c.text);
    DemoShop shop(DemoShopOptions{file, 0, {}});
    EXPECT_FALSE(shop.Start());
    EXPECT_FALSE(shop.Running());
    EXPECT_NE(shop.Error().find(c.expected), std::string::npos) << shop.Error();
    EXPECT_EQ(shop.Error().find(password), std::string::npos) << shop.Error();
    // The bundled password is in play in the last case, where the whole catalogue is written out.
    EXPECT_EQ(shop.Error().find(bundled["account"]["password"].get<std::string>()), std::string::npos);
  }
}

TEST(DemoShopCommand, WrongOptionsAndUnusableShopsEndAtOnce) {
  DemoShop taken;
  ASSERT_TRUE(taken.Start()) << taken.Error();
  // Status 2 stands for options that can't be understood, 1 for good options with which the shop
  // can't start, such as a taken port or a catalogue that isn't there, and 0 for the help. A case
  // that started a shop by mistake would serve on and not return.
  const std::pair<std::vector<std::string>, int> cases[] = {
      {{"--help"}, 0},
      {{"--port"}, 2},
      {{"--port", "x"}, 2},
      {{"--port", "70000"}, 2},
      {{"--port=-1"}, 2},
      {{"--catalogue"}, 2},
      {{"--bogus"}, 2},
      {{"--catalogue", "/nonexistent/catalogue.json"}, 1},
      {{"--port", std::to_string(taken.Port())}, 1},
  };
  for (const auto& [arguments, status] : cases) {
    // The first word takes the place of the program's name, as in the argv of main.
    std::vector<std::string> words{"demo-shop"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into the strings, so words must not grow or change from here on.
    for (auto& word : words) argv.push_back(word.data());
    std::ostringstream out, err;
    EXPECT_EQ(Runner::RunDemoShopCommand(static_cast<int>(argv.size()), argv.data(), out, err), status) << words.back();
  }
}

TEST(DemoShopCommand, ServesUntilTerminated) {
  // A port that was free a moment ago: the command does not report the port it chose.
  int port = 0;
  {
    // The block destroys the probe and so frees its port before the command asks for it.
    DemoShop probe;
    ASSERT_TRUE(probe.Start()) << probe.Error();
    port = probe.Port();
  }
  // Starts at a value that the command isn't expected to return. The thread writes it, so it may
  // be read only after the join.
  int status = -1;
  std::string portText = std::to_string(port);
  std::vector<std::string> words{"demo-shop", "--port", portText};
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  std::ostringstream out, err;
  std::thread command(
      [&] { status = Runner::RunDemoShopCommand(static_cast<int>(argv.size()), argv.data(), out, err); });

  // The signal handlers are in place before the port answers.
  auto client = ClientFor(port);
  // A steady clock, so a change of the system time can't shorten or stretch the wait of at most
  // about 20 seconds between tries.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  httplib::Result answer = client.Get("/");
  while (!answer && std::chrono::steady_clock::now() < deadline) answer = client.Get("/");
  // The signal goes to the whole test process. Sent before the command has its handlers in place,
  // it would end the test program itself, so an answer from the shop comes first.
  const bool served = answer && answer->status == 200;
  // Without an answer the command has failed to start and ended by itself.
  if (served) kill(getpid(), SIGTERM);
  // Joins before the ASSERT, because leaving the test with a thread that can still be joined ends
  // the program through std::terminate.
  command.join();
  ASSERT_TRUE(served);
  EXPECT_EQ(status, 0);
  // The port must be free again once the command has returned.
  EXPECT_FALSE(ClientFor(port).Get("/"));
}

}  // namespace
}  // namespace Pelmora::Demo
