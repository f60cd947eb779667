/*
 * Runs the command as a separate process against one live shop and compares its printed lines, its
 * log and, in some tests, its exit status. The suite's set-up reads the shop's address, account
 * and product ids from the start script and leaves its outcome in static members, which each
 * test's set-up turns into a run, a failure or a skip. Product ids are known only once the shop is
 * up, so links and expected lines carry placeholders that are filled in just before use.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "messages/Dict.h"
#include "runner/Subprocess.h"
#include "support/TempFolder.h"

// The app against the shop software itself: WordPress and WooCommerce as a shop runs them,
// started once for the suite by scripts/woocommerce-site from the plugin's release archive
// kept beside the repository, read through the real `pelmora` command.
namespace Pelmora {
namespace {

namespace fs = std::filesystem;

// Relative to whichever parent folder FindArchive is looking in, not to the working directory.
constexpr const char* kArchive = "shared/woocommerce/woocommerce-7.8.2.tar.gz";

// PELMORA_WOOCOMMERCE_ARCHIVE names another release to test against.
std::optional<fs::path> FindArchive() {
  // With an error code passed in, is_regular_file answers false for a path it can't read and does
  // not throw.
  std::error_code ec;
  // A set variable is final: if it names no regular file, the result is nullopt and the folders
  // below are not searched. An empty value counts as unset.
  if (const char* given = std::getenv("PELMORA_WOOCOMMERCE_ARCHIVE"); given && *given)
    return fs::is_regular_file(given, ec) ? std::optional<fs::path>(given) : std::nullopt;
  // The search starts beside the source folder, not in it, and climbs one parent at a time; the
  // nearest match wins.
  for (auto at = fs::path(PELMORA_SOURCE_DIR).parent_path(); !at.empty(); at = at.parent_path()) {
    if (fs::is_regular_file(at / kArchive, ec)) return at / kArchive;
    // The parent of the root is the root itself, so without this stop the loop would never reach
    // an empty path.
    if (at == at.root_path()) break;
  }
  return std::nullopt;
}

// A line end at the close of the text adds no empty last line, but blank lines in between are
// kept, so a stray one in the output fails a comparison. Empty text gives an empty list.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// What the tests know of the running shop. It owns the script's process, so the shop lives as long
// as this object. `base` has no slash at its end: the tests append "/wp-content/uploads/" to it
// directly.
struct Site {
  std::unique_ptr<Testing::Subprocess> process;
  std::string base, key, secret;
  std::map<std::string, std::string> ids;  // catalogue name -> product or variation id
};

// The result of one finished run. The tests compare `out` as whole lines but only search `err` for
// pieces, as it holds the log.
struct Visit {
  int status = -1;
  std::string out, err;
};

class RealShop : public ::testing::Test {
 protected:
  // Leaves exactly one of three results behind: `absent_` when there is no archive, `startError_`
  // when the script ended early, or `site_` when the shop is ready. SetUp tells them apart.
  static void SetUpTestSuite() {
    const auto archive = FindArchive();
    if (!archive) {
      std::cout << "no WooCommerce release at ../" << kArchive
                << " (or PELMORA_WOOCOMMERCE_ARCHIVE): the real-shop suite is skipped" << std::endl;
      absent_ = true;
      return;
    }
    // Held locally until the shop is ready, so that an early return destroys the half-started site
    // and `site_` stays null.
    auto started = std::make_unique<Site>();
    started->process = std::make_unique<Testing::Subprocess>(
        std::vector<std::string>{std::string(PELMORA_SOURCE_DIR) + "/scripts/woocommerce-site", archive->string()});
    // The script reports one fact a line until "ready": "product simple 12" would store "12" under
    // "simple". The address, key and secret must come before "ready", as nothing is read after it.
    for (std::string line = started->process->ReadLine(); line != "ready"; line = started->process->ReadLine()) {
      // An empty line is taken as the end of the script's output, so the script must not print
      // blank lines before "ready".
      if (line.empty()) {
        std::string out, err;
        // Collects what the script wrote to its error stream, so the failure message can say why
        // it stopped.
        started->process->Finish(out, err);
        startError_ = new std::string("scripts/woocommerce-site ended before the shop was ready:\n" + err);
        return;
      }
      std::istringstream words(line);
      std::string word, name, id;
      words >> word;
      if (word == "base:") words >> started->base;
      if (word == "key:") words >> started->key;
      if (word == "secret:") words >> started->secret;
      // A product line counts only if both the name and the id can be read; lines that open with
      // an unknown word are passed over.
      if (word == "product" && words >> name >> id) started->ids[name] = id;
    }
    // Ownership passes to the static pointer here, and TearDownTestSuite must delete it.
    site_ = started.release();
  }
  static void TearDownTestSuite() {
    delete site_;  // the script stops the shop and removes its folder on SIGTERM
    // Both pointers go back to null so that a repeated run of the suite in the same process does
    // not find freed memory.
    site_ = nullptr;
    delete startError_;
    startError_ = nullptr;
  }
  // A skip or a fatal failure here keeps the test body from running, which is why the tests and
  // helpers use `site_` without checking it.
  void SetUp() override {
    if (absent_) GTEST_SKIP();
    if (startError_) FAIL() << *startError_;
    ASSERT_NE(site_, nullptr);
  }

  // "{name}" in `text` becomes the catalogue's id of that name, "{base}" the shop's address.
  static std::string Filled(std::string text) {
    // A copy, so that adding "base" leaves the shared catalogue alone.
    auto names = site_->ids;
    names["base"] = site_->base;
    for (const auto& [name, id] : names) {
      // The braces are part of what is searched for, so "{global}" does not match inside
      // "{global-50x70}". A name the catalogue lacks stays in the text as it is.
      const std::string placeholder = "{" + name + "}";
      // Replaces every occurrence, searching from the start each time; this ends because the
      // inserted id does not hold the placeholder itself.
      for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder))
        text.replace(at, placeholder.size(), id);
    }
    return text;
  }
  // The link's host is not the test shop's: only the query is taken from the case, and Open names
  // the shop separately with --shop.
  static std::string Link(const std::string& query) { return "https://ar.shop.example/?" + Filled(query); }

  // Both lists are taken by value because they are extended here: the program goes in front of the
  // arguments, and the folders after the caller's variables. The data, cache and picture folders
  // lie in the test's temporary folder, so the runs of one test share them and the user's own are
  // left alone.
  Visit Run(std::vector<std::string> args, std::vector<std::string> environment) {
    args.insert(args.begin(), PELMORA_BINARY);
    environment.push_back("XDG_DATA_HOME=" + (temp_.Path() / "data").string());
    environment.push_back("XDG_CACHE_HOME=" + (temp_.Path() / "cache").string());
    environment.push_back("XDG_PICTURES_DIR=" + (temp_.Path() / "pictures").string());
    Testing::Subprocess process(args, environment);
    Visit visit;
    visit.status = process.Finish(visit.out, visit.err);
    return visit;
  }

  // With the keyed loader and `secret`, or with the Store API's loader and no account at all.
  Visit Open(const std::string& query, const std::string& loader, const std::string& secret = "") {
    return Run({"open", Link(query), "--shop", site_->base, "--loader", loader, "--timeout", "30"}, Account(secret));
  }
  // An empty secret means no account: neither variable is passed on, not even the key.
  static std::vector<std::string> Account(const std::string& secret) {
    if (secret.empty()) return {};
    return {"PELMORA_SHOP_USER=" + site_->key, "PELMORA_SHOP_PASSWORD=" + secret};
  }

  // Static because the shop outlives the fixture object, which GoogleTest makes anew for each
  // test.
  static Site* site_;
  static std::string* startError_;
  // Kept apart from `startError_`: a missing archive skips the tests, a shop that fails to start
  // fails them.
  static bool absent_;
  // Belongs to the object, so each test gets a folder of its own.
  Testing::TempFolder temp_;
};

Site* RealShop::site_ = nullptr;
std::string* RealShop::startError_ = nullptr;
bool RealShop::absent_ = false;

TEST_F(RealShop, EachLinkShowsWhatTheShopSellsUnderIt) {
  // Links give sizes in centimetres and may name the height first, but the size line puts the
  // width first and the artwork line gives the width in metres: height=50&width=70 becomes "70 cm
  // x 50 cm" and "0.70 m wide".
  const struct Case {
    const char* name;
    const char* query;
    std::vector<std::string> seen;  // what `open` reports, line by line
    const char* picture;            // the picture file loaded, "" for none
    const char* logged = "";        // a line of the keyed loader's log
    const char* storeLogged = "";   // and of the Store API's
  } cases[] = {
      {"a simple product, its size typed on it, an entity in its title",
       "id={simple}",
       {"scene: Content", "info: Article ID: TVH-1201", "info: Zomer aan de Dijk & Zee", "info: Size: 70 cm x 100 cm",
        "info: Een zon die laag boven de dijk hangt & de zee.", "info: Price: € 245", "favourite: off",
        "artwork: placed at (0.00, 1.60, 2.50), 0.70 m wide"},
       "zomer.jpg"},
      {"global sizes, by its size: the variation's own picture and its description without markup",
       "id={global}&height=50&width=70",
       {"scene: Content", "info: Article ID: DP-50-70", "info: Duinpad 100 × 100 cm", "info: Size: 70 cm x 50 cm",
        "info: Met eikenhouten lijst & glas.", "info: Price: € 165.5", "favourite: off",
        "artwork: placed at (0.00, 1.60, 2.50), 0.70 m wide"},
       "duinpad-eiken.jpg"},
      {"the same variation by its id looks the same",
       "id={global}&variationID={global-50x70}",
       {"scene: Content", "info: Article ID: DP-50-70", "info: Duinpad 100 × 100 cm", "info: Size: 70 cm x 50 cm",
        "info: Met eikenhouten lijst & glas.", "info: Price: € 165.5", "favourite: off",
        "artwork: placed at (0.00, 1.60, 2.50), 0.70 m wide"},
       "duinpad-eiken.jpg"},
      {"global sizes, no size: the product's default (30 x 30, its first options, is not for sale)",
       "id={global}",
       {"scene: Content", "info: Article ID:", "info: Duinpad 100 × 100 cm", "info: Size: 100 cm x 100 cm",
        "info: Een werk op doek.", "info: Price: € 245", "favourite: off",
        "artwork: placed at (0.00, 1.60, 2.50), 1.00 m wide"},
       "duinpad.jpg",
       "Matched Variation: id ",
       "Matched Variation: id "},
      {"sizes typed on the product, no size and no default: its first variation, with its own picture",
       "id={local}",
       {"scene: Content", "info: Article ID:", "info: Havenlicht", "info: Size: 40 cm x 60 cm",
        "info: Een werk op doek.", "info: Price: € 95", "favourite: off",
        "artwork: placed at (0.00, 1.60, 2.50), 0.40 m wide"},
       "havenlicht-staand.jpg"},
      {"sizes typed on the product, by its size: a variation without a picture shows the product's",
       "id={local}&height=40&width=60",
       {"scene: Content", "info: Article ID:", "info: Havenlicht", "info: Size: 60 cm x 40 cm",
        "info: Een werk op doek.", "info: Price: € 85", "favourite: off",
        "artwork: placed at (0.00, 1.60, 2.50), 0.60 m wide"},
       "havenlicht.jpg"},
      // The list is newest first: the oldest variations are on its second page.
      {"120 variations: the size is found on the second page",
       "id={many}&height=15&width=50",
       {"scene: Content", "info: Article ID:", "info: Getijden", "info: Size: 50 cm x 15 cm", "info: Een werk op doek.",
        "info: Price: € 115", "favourite: off", "artwork: placed at (0.00, 1.60, 2.50), 0.50 m wide"},
       "getijden.jpg",
       "variations?per_page=100&page=2",
       "Matched Variation: id "},
      {"a variation of another product is not found, none of its data is shown, and the product at its first variation",
       "id={local}&variationID={global-50x70}",
       {"scene: Content", "error: Content not found.", "info: Article ID:", "info: Havenlicht",
        "info: Size: 40 cm x 60 cm", "info: Een werk op doek.", "info: Price: € 95", "favourite: off",
        "artwork: placed at (0.00, 1.60, 2.50), 0.40 m wide"},
       "havenlicht-staand.jpg",
       "is not one of product",
       "is not one of product"},
      {"no picture",
       "id={no-picture}",
       {"scene: Content", "error: Content has no image.", "favourite: off", "artwork: not placed"},
       ""},
      {"an unknown id",
       "id=999999",
       {"scene: Content", "error: Content not found.", "favourite: off", "artwork: not placed"},
       "",
       "HTTP/1.1 404 Not Found (woocommerce_rest_product_invalid_id: Invalid ID.)",
       "HTTP/1.1 404 Not Found (woocommerce_rest_product_invalid_id: Invalid product ID.)"},
      {"a draft is not for visitors",
       "id={draft}",
       {"scene: Content", "error: Content not found.", "favourite: off", "artwork: not placed"},
       "",
       "is not published (status draft)",
       "is not for sale"},
  };
  // The Store API's loader, with no account, shows the same as the keyed one.
  for (const std::string loader : {"shop", "woocommerce-store"})
    for (const auto& c : cases) {
      SCOPED_TRACE(loader + ": " + c.name);
      const bool keyed = loader == "shop";
      // The empty secret makes Account return nothing, so the Store API's loader runs without any
      // credentials.
      const Visit visit = Open(c.query, loader, keyed ? site_->secret : "");
      // The whole output must match, so an extra, missing or reordered line fails the case.
      EXPECT_EQ(Lines(visit.out), c.seen) << visit.err;
      const std::string loading = "Loading content: " + site_->base + "/wp-content/uploads/";
      if (*c.picture) {
        const auto at = visit.err.find(loading);
        // Must stop the test on a miss, since the next step does arithmetic with `at`.
        ASSERT_NE(at, std::string::npos) << visit.err;
        // Takes the text from past the prefix and the 8 characters of "YYYY/MM/" up to the line
        // end. The length subtracts the same three amounts, which leaves just the file name, such
        // as "zomer.jpg".
        EXPECT_EQ(visit.err.substr(at + loading.size() + 8, visit.err.find('\n', at) - at - loading.size() - 8),
                  c.picture);  // past the upload folder's "YYYY/MM/"
      } else {
        // A case without a picture must not even begin to load one from the uploads folder.
        EXPECT_EQ(visit.err.find(loading), std::string::npos) << visit.err;
      }
      const char* logged = keyed ? c.logged : c.storeLogged;
      // Cases that expect no special log line hold "", which is found at position 0, so this check
      // passes for them.
      EXPECT_NE(visit.err.find(logged), std::string::npos) << logged << "\n" << visit.err;
    }
}

TEST_F(RealShop, AWrongSecretIsLoggedWithTheShopsReasonAndNeverShown) {
  // The key stays the right one and only the secret is wrong, so the shop's refusal names the
  // secret.
  const std::string wrong = "cs_" + std::string(40, '7');
  const Visit visit = Open("id={simple}", "shop", wrong);
  EXPECT_EQ(visit.status, 1);
  // The visitor gets the general content error from the dictionary; the shop's own reason is
  // expected in the log alone.
  EXPECT_EQ(Lines(visit.out),
            (std::vector<std::string>{"scene: Content",
                                      "error: " + Dict::GetHumanReadable(Dict::Error::CONTENT_ERROR, Language::EN),
                                      "favourite: off", "artwork: not placed"}));
  EXPECT_NE(visit.err.find("HTTP/1.1 401 Unauthorized (woocommerce_rest_authentication_error: Consumer secret is "
                           "invalid.)"),
            std::string::npos)
      << visit.err;
  // Both secrets are searched for in both streams, though only the wrong one was given to this
  // run.
  for (const std::string& secret : {wrong, site_->secret}) {
    EXPECT_EQ(visit.out.find(secret), std::string::npos);
    EXPECT_EQ(visit.err.find(secret), std::string::npos);
  }
}

TEST_F(RealShop, CheckShopSaysWhatWorksAndWhatToChange) {
  const fs::path misnamed = temp_.Path() / "misnamed.json";
  // The stream is a temporary, so the file is written out and closed at the end of this statement,
  // before the command reads it. "Hoogte" lacks the " (cm)" of the shop's own attribute name.
  std::ofstream(misnamed) << R"({"heightAttribute": "Hoogte"})";
  // These lines recur in several cases. Their column spacing counts, as whole lines are compared,
  // and their placeholders are filled only in the loop below.
  const std::string top = "pelmora check-shop: {base}";
  const std::string https = "ok    https                    not https, but on this machine only";
  const std::string key = "ok    key accepted             ";
  const std::string read = "ok    read permission          ";
  const std::string height = "ok    attribute Hoogte (cm)    a global attribute, 3 values, all numbers";
  const std::string width = "ok    attribute Breedte (cm)   a global attribute, 3 values, all numbers";
  // A note does not fail the check: the sound shop prints this line and still exits with 0. The
  // height of 4200 is what exceeds 4096.
  const std::string pictures =
      "note  pictures                 larger than 4096 px, reduced on the phone, {many}: 2100 x 4200; smaller uploads "
      "load faster";
  // 120 variations at 100 a page make 2 pages, the second holding 20.
  const std::string variations = "ok    variations               product {many}: 120 in 2 pages of 100";
  // Each case with a FAIL line exits with 1. A refused or missing key ends the report at that
  // line, while a bad attribute or product lets the later checks run. A sample of 4 leaves out the
  // product without a picture, which the default sample takes in as the fifth.
  const struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string secret;
    int status;
    std::vector<std::string> seen;
  } cases[] = {
      {"a sound shop (its newest four products)",
       {"--sample", "4"},
       site_->secret,
       0,
       {top, https, key, read, height, width,
        "ok    products                 4 of 4 products have a picture and a size", pictures, variations}},
      {"a product without a picture or a size among the newest ten",
       {},
       site_->secret,
       1,
       {top, https, key, read, height, width,
        "FAIL  products                 4 of 5 products have a picture and a size; {no-picture}: no picture, no size; "
        "give each a picture and both size attributes, or visitors see an error",
        pictures, variations}},
      {"a size attribute named wrongly",
       {"--sample", "4", "--config", misnamed.string()},
       site_->secret,
       1,
       {top, https, key, read,
        "FAIL  attribute Hoogte         the shop has no attribute of that name (its attributes: Breedte (cm), Hoogte "
        "(cm)); set heightAttribute in the settings to the shop's name for it",
        width,
        "FAIL  products                 0 of 4 products have a picture and a size; {many}: no size, {local}: no size, "
        "{global}: no size, {simple}: no size; give each a picture and both size attributes, or visitors see an error",
        pictures, variations}},
      {"a wrong secret",
       {},
       "cs_" + std::string(40, '7'),
       1,
       {top, https,
        "FAIL  key accepted             refused (woocommerce_rest_authentication_error: Consumer secret is invalid.): "
        "give a REST key of this shop and its secret as the account"}},
      {"no account",
       {},
       "",
       1,
       {top, https,
        "FAIL  key accepted             no shop account: set PELMORA_SHOP_USER and PELMORA_SHOP_PASSWORD or "
        "shopAccountFile (the woocommerce-store loader needs none)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"check-shop", "--shop", site_->base};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Visit visit = Run(args, Account(c.secret));
    EXPECT_EQ(visit.status, c.status) << visit.err;
    std::vector<std::string> seen;
    for (const auto& line : c.seen) seen.push_back(Filled(line));
    EXPECT_EQ(Lines(visit.out), seen);
    // An empty secret would be found in any text, so the case without an account must skip this
    // check.
    if (!c.secret.empty()) {
      EXPECT_EQ((visit.out + visit.err).find(c.secret), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace Pelmora
