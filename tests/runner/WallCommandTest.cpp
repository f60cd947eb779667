/*
 * Runs the pelmora binary as a child process and checks its report after artworks on the wall are
 * resized or joined by others. The fixture points each run at folders under the test's own
 * temporary one and returns the exit status with both output streams. The tests then pick report
 * lines by prefix, parse places and widths from them, or measure the artwork in the screenshot.
 * Runs within one test share those folders, which later runs need to find sizes or favourites from
 * earlier ones.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "runner/Subprocess.h"
#include "support/PngFile.h"
#include "support/TempFolder.h"

namespace Pelmora {
namespace {

// The scripted commands that change what hangs on the wall: another size, more artworks.
class WallCommand : public ::testing::Test {
 protected:
  struct Outcome {
    int status;
    std::string out, err;
    // Keeps the report's order. Searching backwards from position 0 can match only at the line's
    // start, so a prefix further in does not count.
    std::vector<std::string> Lines(const std::string& prefix) const {
      std::vector<std::string> lines;
      std::istringstream in(out);
      for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
      return lines;
    }
  };

  // The binary goes before the caller's words, and three XDG variables go after the caller's
  // environment, so data, pictures and cache are directed into the test's temporary folder.
  Outcome Pelmora(std::vector<std::string> args, std::vector<std::string> environment = {}) {
    args.insert(args.begin(), PELMORA_BINARY);
    for (const std::string& variable :
         {"XDG_DATA_HOME=" + (temp.Path() / "data").string(), "XDG_PICTURES_DIR=" + (temp.Path() / "pictures").string(),
          "XDG_CACHE_HOME=" + (temp.Path() / "cache").string()})
      environment.push_back(variable);
    Testing::Subprocess process(args, environment);
    Outcome run;
    run.status = process.Finish(run.out, run.err);
    return run;
  }

  Testing::TempFolder temp;
};

const std::string kLink = "https://ar.demo.example/?id=1201&height=100&width=70";

std::string Link(const std::string& query) { return "https://ar.demo.example/?" + query; }

// x is the artwork's centre along the wall; both values are in metres.
struct Hung {
  float x, width;
};
// The artworks' places along the wall and widths, from the report's lines.
std::vector<Hung> Artworks(const std::vector<std::string>& lines) {
  std::vector<Hung> hung;
  for (const auto& line : lines) {
    float x = 0, y = 0, z = 0, width = 0;
    // Only a line that yields all four numbers counts: "artwork: placed at (0.00, 1.60, 2.50),
    // 0.70 m wide" gives x 0 and width 0.7, while a "resized" line stops matching before any
    // number and is passed over.
    if (std::sscanf(line.c_str(), "artwork: placed at (%f, %f, %f), %f m wide", &x, &y, &z, &width) == 4)
      hung.push_back({x, width});
  }
  return hung;
}

bool Overlap(const std::vector<Hung>& hung) {
  for (std::size_t i = 0; i < hung.size(); ++i)
    for (std::size_t j = i + 1; j < hung.size(); ++j)
      if (std::abs(hung[i].x - hung[j].x) < (hung[i].width + hung[j].width) / 2 - 0.005f) return true;
  return false;
}

TEST_F(WallCommand, SizeChosenAfterPlacingResizesTheArtworkAroundItsCentre) {
  struct Case {
    const char* name;
    std::string link;
    const char* size;
    std::vector<std::string> info;  // the size and price lines after the choice
    const char* resized;
    float metres;
  } cases[] = {
      {"smaller, reached by size",
       kLink,
       "30x40",
       {"info: Size: 30 cm x 40 cm", "info: Price: € 89"},
       "artwork: resized to 0.30 m wide",
       0.3f},
      // A favourite names its variation: the sizes are then asked for apart from the load.
      {"middle, reached by variation",
       "https://ar.demo.example/?id=1201&variationID=1211",
       "50x70",
       {"info: Size: 50 cm x 70 cm", "info: Price: € 165"},
       "artwork: resized to 0.50 m wide",
       0.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = Pelmora({"open", c.link, "--size", c.size, "--screenshot"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // The added newline pins the end of the line, so a price of 89 is not satisfied by 890.
    for (const auto& line : c.info) EXPECT_NE(run.out.find(line + "\n"), std::string::npos) << run.out;
    // Placed at the tap, and not placed again: the centre is where the tap was.
    EXPECT_EQ(run.Lines("artwork: placed at (0.00, 1.60, 2.50)").size(), 1u) << run.out;
    EXPECT_EQ(run.Lines("artwork: resized"), std::vector<std::string>{c.resized});
    const auto shots = run.Lines("screenshot: ");
    ASSERT_EQ(shots.size(), 1u);
    // 12 is the length of "screenshot: ", which leaves the picture's path. The size check must
    // come first, because front() on an empty vector is undefined.
    const auto image = Testing::ReadPng(shots.front().substr(12));
    ASSERT_TRUE(image);
    const auto artwork = Testing::NotWallAlongRow(*image, image->height / 2);
    // W m / 4.5 m (the wall from the camera) x 960 / tan 30 degrees, centred on the tap.
    EXPECT_NEAR(artwork.Width(), c.metres / 4.5f * 960.0f / 0.57735f, 3);
    // Pixel columns run from 0 to 1079, so the middle of the picture lies at 539.5.
    EXPECT_NEAR((artwork.first + artwork.last) / 2.0, 539.5, 2);
  }
}

TEST_F(WallCommand, ASizeTheShopDoesNotSellIsAnErrorAndTheArtworkStays) {
  const auto run = Pelmora({"open", kLink, "--size", "33x40"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.Lines("error: "),
            std::vector<std::string>{"error: the shop does not sell 33x40 cm; it sells 30x40, 50x70, 70x100"});
  // The prefix takes in every artwork line, so this single entry also proves that no resize was
  // reported.
  EXPECT_EQ(run.Lines("artwork: "), std::vector<std::string>{"artwork: placed at (0.00, 1.60, 2.50), 0.70 m wide"});
  EXPECT_NE(run.out.find("info: Price: € 245\n"), std::string::npos);

  const auto unreadable = Pelmora({"open", kLink, "--size", "70 by 100"});
  // A size that cannot be read ends with 2 and a message on stderr; one the shop lacks ends with 1
  // and an error line in the report.
  EXPECT_EQ(unreadable.status, 2);
  EXPECT_NE(unreadable.err.find("--size takes a width and a height in centimetres"), std::string::npos)
      << unreadable.err;
}

// A favourite names its variation, so its sizes are a request of their own: seen once, they are
// there with the shop gone too.
TEST_F(WallCommand, SizesSeenBeforeAreChosenWithTheShopStopped) {
  const std::string secret = "pw-sizes-never-print-me";
  auto shop = std::make_unique<Testing::Subprocess>(std::vector<std::string>{PELMORA_BINARY, "demo-shop"},
                                                    std::vector<std::string>{"PELMORA_DEMO_SHOP_PASSWORD=" + secret});
  const std::string url = shop->ReadLine().substr(std::string("demo shop listening on ").size());
  const std::vector<std::string> account = {"PELMORA_SHOP_USER=demo", "PELMORA_SHOP_PASSWORD=" + secret};
  const std::string favourite = Link("id=1201&variationID=1211");
  const auto online = Pelmora({"open", favourite, "--shop", url, "--size", "30x40"}, account);
  ASSERT_EQ(online.status, 0) << online.out << online.err;
  shop->Terminate();
  shop.reset();

  // This is another size than the online run chose, so the list of sizes must have been kept, not
  // just the one picked.
  const auto offline = Pelmora({"open", favourite, "--shop", url, "--size", "50x70"}, account);
  EXPECT_EQ(offline.status, 0) << offline.out << offline.err;
  EXPECT_EQ(offline.Lines("artwork: resized"), std::vector<std::string>{"artwork: resized to 0.50 m wide"});
  EXPECT_NE(offline.out.find("info: Price: € 165\n"), std::string::npos) << offline.out;
  EXPECT_EQ(offline.out.find(secret), std::string::npos);
  EXPECT_EQ(offline.err.find(secret), std::string::npos);
}

// The link opened first counts too, so the widths start with its 0.7. A link that fails has no
// width: in the second case four links give three. The seventh artwork is turned away with six
// already up.
TEST_F(WallCommand, AlsoHangsEachArtworkBesideTheOthersAndOneThatFailsLeavesThemUp) {
  struct Case {
    const char* name;
    std::vector<std::string> also;
    std::vector<float> widths;  // in placing order
    std::vector<std::string> errors, warnings;
  } cases[] = {
      {"two more", {Link("id=1202&height=70&width=100"), Link("id=1203")}, {0.7f, 1.0f, 0.6f}, {}, {}},
      {"one that is not in the shop",
       {Link("id=1202&height=70&width=100"), Link("id=9999"), Link("id=1204")},
       {0.7f, 1.0f, 0.5f},
       {"error: Content not found."},
       {}},
      {"a seventh",
       {Link("id=1202"), Link("id=1203"), Link("id=1204"), Link("id=1205"), Link("id=1206"), Link("id=1201")},
       {0.7f, 1.0f, 0.6f, 0.5f, 1.2f, 0.4f},
       {},
       {"warning: Six artworks hang on the wall already. Remove one to try another."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"open", kLink};
    for (const auto& link : c.also) args.insert(args.end(), {"--also", link});
    const auto run = Pelmora(args);
    // An error line goes with exit status 1, while a warning alone leaves it at 0.
    EXPECT_EQ(run.status, c.errors.empty() ? 0 : 1) << run.out << run.err;
    EXPECT_EQ(run.Lines("error: "), c.errors);
    EXPECT_EQ(run.Lines("warning: "), c.warnings);
    const auto hung = Artworks(run.Lines("artwork: "));
    ASSERT_EQ(hung.size(), c.widths.size()) << run.out;
    EXPECT_FLOAT_EQ(hung.front().x, 0);  // the first stays where the tap put it
    for (std::size_t i = 0; i < hung.size(); ++i) EXPECT_NEAR(hung[i].width, c.widths[i], 0.005f) << i;
    EXPECT_FALSE(Overlap(hung)) << run.out;
  }
}

TEST_F(WallCommand, FavouritesOpenWithAlsoHangsTheOtherFavouriteFromTheArViewsList) {
  const std::string data = (temp.Path() / "favourites").string();
  // The storing order gives the numbers used below: the first link becomes favourite 1, the second
  // favourite 2.
  for (const auto& link : {kLink, Link("id=1202&height=70&width=100")})
    ASSERT_EQ(Pelmora({"open", link, "--favourite", "--data-dir", data}).status, 0);
  const auto run = Pelmora({"favourites", "open", "1", "--also", "2", "--screenshot", "--data-dir", data});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const auto hung = Artworks(run.Lines("artwork: "));
  ASSERT_EQ(hung.size(), 2u) << run.out;
  EXPECT_NEAR(hung[0].width, 0.7f, 0.005f);
  EXPECT_NEAR(hung[1].width, 1.0f, 0.005f);
  EXPECT_FALSE(Overlap(hung));
  // The selected one (the last to come) is what the info panel tells of.
  EXPECT_NE(run.out.find("info: Size: 100 cm x 70 cm\n"), std::string::npos) << run.out;

  // Two favourites are stored, so 7 names none: the run fails, yet the first artwork still hangs.
  const auto missing = Pelmora({"favourites", "open", "1", "--also", "7", "--data-dir", data});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.Lines("error: "), std::vector<std::string>{"error: there is no favourite 7 to hang beside it"});
  EXPECT_EQ(Artworks(missing.Lines("artwork: ")).size(), 1u);
}

}  // namespace
}  // namespace Pelmora
