/*
 * Runs the built command as a child process and checks its two output streams, its exit status and
 * the files it leaves. Tests go through the fixture's Pelmora(), which hands each run data,
 * pictures and cache folders under one temporary folder, so a later run in the same test meets the
 * favourites and cached artwork of an earlier one. Where a test needs a server of its own, it
 * starts either a second child running `demo-shop` or an in-process loopback server with canned
 * replies. The report on standard output is compared closely, while log lines on standard error
 * show which route a load took. In these tests 0 means success, 1 a run that failed and 2 a
 * refused command line.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

#include "messages/Dict.h"
#include "platform/text/TextFormat.h"
#include "runner/Subprocess.h"
#include "support/FbxFiles.h"
#include "support/HostileInputRow.h"
#include "support/Loopback.h"
#include "support/PictureFiles.h"
#include "support/PngFile.h"
#include "support/TempFolder.h"

namespace Pelmora {
namespace {

namespace fs = std::filesystem;

// A string unlikely to occur by chance, so finding it in output or in a file means that the
// password was written there.
constexpr const char* kSecret = "pw-7f3a9c-never-print-me";

// The status comes from Subprocess::Finish: the exit code, 128 plus the signal number for a killed
// child, or -1 when none was started. Expecting exactly 1 or 2 therefore also rules out a crash.
struct Outcome {
  int status;
  std::string out, err;
};

// Runs the real command with its folders in a temporary place.
class PelmoraCommandTest : public ::testing::Test {
 protected:
  // Puts the binary in front of the arguments and blocks until the child has closed both streams
  // and exited. A command that keeps running, such as `demo-shop`, would hang here and has to be
  // started as a Subprocess instead.
  Outcome Pelmora(std::vector<std::string> args, std::vector<std::string> environment = {}) {
    args.insert(args.begin(), PELMORA_BINARY);
    environment.push_back("XDG_DATA_HOME=" + (temp.Path() / "data").string());
    environment.push_back("XDG_PICTURES_DIR=" + (temp.Path() / "pictures").string());
    environment.push_back("XDG_CACHE_HOME=" + (temp.Path() / "cache").string());
    // Passed to runs that name no shop as well, so the search for the password in
    // ShopPasswordAppearsNowhere also means something for a plain `demo` run.
    environment.push_back("PELMORA_DEMO_SHOP_PASSWORD=" + std::string(kSecret));
    Testing::Subprocess process(args, environment);
    Outcome run;
    run.status = process.Finish(run.out, run.err);
    return run;
  }

  // GoogleTest builds a new fixture for each test, so this object is shared by the runs of one
  // test and not between tests.
  Testing::TempFolder temp;
};

// Splits at line breaks and drops them. A final break adds no empty entry: "a\nb\n" gives two
// lines and empty text gives none, so a test has to check the size before it indexes.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Sizes in a link are centimetres and this one names the height first, while reports put the width
// first: height=100 and width=70 become "70 cm x 100 cm" and a picture 0.70 m wide. The link names
// no variation; the run finds 1211 itself.
const std::string kLink = "https://ar.demo.example/?id=1201&height=100&width=70";

TEST_F(PelmoraCommandTest, OpenPlacesTheArtworkAndReportsWhatTheVisitorSees) {
  const auto run = Pelmora({"open", kLink, "--favourite", "--data-dir", (temp.Path() / "fav").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  // Comparing the whole list fixes the number and order of the lines. The fifth line stands in for
  // itself here, because only its beginning is checked, just below.
  EXPECT_EQ(Lines(run.out), (std::vector<std::string>{
                                "scene: Content",
                                "info: Article ID: TVH-1201-70x100",
                                "info: Zomer aan de Dijk",
                                "info: Size: 70 cm x 100 cm",
                                Lines(run.out)[4],
                                "info: Price: € 245",
                                "favourite: on",
                                "artwork: placed at (0.00, 1.60, 2.50), 0.70 m wide",
                            }));
  // Searching backwards from position 0 can match only at the very start, so this is a test for a
  // prefix.
  EXPECT_EQ(Lines(run.out)[4].rfind("info: Een zon", 0), 0u);
  // The key joins product 1201 and variation 1211 with the size in metres, width first: 70 cm and
  // 100 cm give 0.7x1.
  EXPECT_NE(run.err.find("[info] Adding Favourite key 1201,1211-0.7x1x0"), std::string::npos);

  // The favourite is there in the next run.
  const auto again = Pelmora({"open", kLink, "--data-dir", (temp.Path() / "fav").string()});
  // This run has no --favourite option, so "on" can only come from what the first run stored in
  // the same data folder.
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find("favourite: on"), std::string::npos);
}

// The demo shop answers the public Store API too (what a page reads, with no account in it):
// both loaders show the visitor the same.
TEST_F(PelmoraCommandTest, TheDemoShopsStoreApiShowsWhatItsKeyedApiShows) {
  const auto keyed = Pelmora({"open", kLink, "--data-dir", (temp.Path() / "keyed").string()});
  ASSERT_EQ(keyed.status, 0) << keyed.err;
  // The second link names the variation and no size, yet must give the same report, so 70 x 100 cm
  // has to come from variation 1211 itself.
  for (const std::string& link : {kLink, std::string("https://ar.demo.example/?id=1201&variationID=1211")}) {
    const auto store =
        Pelmora({"open", link, "--loader", "woocommerce-store", "--data-dir", (temp.Path() / "store").string()});
    ASSERT_EQ(store.status, 0) << store.err;
    EXPECT_EQ(Lines(store.out), Lines(keyed.out)) << link;
    // Equal reports alone would not show which API was read; the logged address does.
    EXPECT_NE(store.err.find("/wp-json/wc/store/v1/products/1211"), std::string::npos) << link;
  }
}

TEST_F(PelmoraCommandTest, DemoScreenshotShowsTheArtworkAtItsTrueWidth) {
  // No --screenshot is given, so the command picks the path itself and the test learns it from the
  // report.
  const auto run = Pelmora({"demo", "--log-level", "warning"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::optional<std::string> path;
  // The prefix "screenshot: " is 12 characters long, so the rest of the line is the path. Without
  // such a line the optional stays empty and the test stops before using it.
  for (const auto& line : Lines(run.out))
    if (line.rfind("screenshot: ", 0) == 0) path = line.substr(12);
  ASSERT_TRUE(path);
  EXPECT_EQ(fs::path(*path).parent_path(), temp.Path() / "pictures" / "Pelmora");
  EXPECT_NE(run.out.find("notice: Screenshot saved in own Gallery."), std::string::npos);
  // The log level hides information lines on standard error, but the notice above is part of the
  // report and still has to appear.
  EXPECT_EQ(run.err.find("[info]"), std::string::npos);

  auto image = Testing::ReadPng(*path);
  ASSERT_TRUE(image);
  // The numbers below depend on this size: 960 is the middle of 1920 rows, and columns 0 to 1079
  // have their centre at 539.5.
  ASSERT_EQ(image->width, 1080);
  ASSERT_EQ(image->height, 1920);
  // Along the middle row, every column that is not wall, lit or in the artwork's shadow, belongs
  // to the picture: 0.7 m / 4.5 m x 960 / tan 30 degrees = 258.7 px, centred on the tap.
  const auto artwork = Testing::NotWallAlongRow(*image, 960);
  EXPECT_NEAR(artwork.Width(), 259, 3);
  EXPECT_NEAR((artwork.first + artwork.last) / 2.0, 539.5, 2);
}

TEST_F(PelmoraCommandTest, ArtworkHangsOnAPhotoOfTheVisitorsWall) {
  // A plain green wall photo, 4 m wide, seen from 4.5 m: it fills the middle row.
  Platform::Texture green;
  green.width = 400;
  green.height = 300;
  std::vector<std::uint8_t> pixels;
  // Four bytes for each pixel in the order red, green, blue, alpha: 400 x 300 pixels make 480,000
  // bytes.
  for (int i = 0; i < green.width * green.height; ++i) pixels.insert(pixels.end(), {40, 160, 60, 255});
  green.rgba = std::move(pixels);
  const auto png = Testing::EncodePng(green);
  const fs::path photo = temp.Path() / "wall.png";
  // The stream is a temporary, destroyed at the end of this statement. That flushes and closes the
  // file before the command opens it.
  std::ofstream(photo, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
  const fs::path shot = temp.Path() / "on-my-wall.png";

  const auto run =
      Pelmora({"open", kLink, "--wall", photo.string(), "--wall-width", "4", "--screenshot", shot.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  auto image = Testing::ReadPng(shot);
  ASSERT_TRUE(image);
  const Testing::Rgb wallGreen{40, 160, 60};
  // At 4.5 m a width of 4 m covers about 1478 pixels, more than the 1080 of the row, so wall is
  // expected at column 100. The artwork covers roughly columns 410 to 669, so column 540 falls
  // inside it.
  EXPECT_TRUE(Testing::Near(Testing::PixelAt(*image, 100, 960), wallGreen, 12));
  EXPECT_FALSE(Testing::Near(Testing::PixelAt(*image, 540, 960), wallGreen, 12));
}

TEST_F(PelmoraCommandTest, AScreenshotThatCouldNotBeSavedFailsTheRun) {
  // Its folder is a file: nothing can be written there.
  const fs::path blocker = temp.Path() / "not-a-folder";
  std::ofstream(blocker) << "x";
  const auto run = Pelmora({"demo", "--screenshot", (blocker / "shot.png").string()});
  // The artwork was placed, as checked below, but a screenshot that was asked for and not saved is
  // enough to fail the run.
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("screenshot: not saved\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("artwork: placed at"), std::string::npos) << run.out;
}

TEST_F(PelmoraCommandTest, SeparatelyStartedDemoShopGivesTheSameReport) {
  // Port 0 lets the system choose a free port, so test runs side by side do not collide. The real
  // port is known only from the line the shop prints.
  Testing::Subprocess shop({PELMORA_BINARY, "demo-shop", "--port", "0"},
                           {"PELMORA_DEMO_SHOP_PASSWORD=" + std::string(kSecret)});
  // ReadLine blocks until the shop has announced itself, so the runs below do not start before it
  // listens.
  const std::string ready = shop.ReadLine();
  ASSERT_EQ(ready.rfind("demo shop listening on http://127.0.0.1:", 0), 0u) << ready;
  // Cuts the fixed words off and keeps the address, port included.
  const std::string url = ready.substr(std::string("demo shop listening on ").size());

  const auto embedded = Pelmora({"open", kLink});
  const auto separate = Pelmora({"open", kLink, "--shop", url},
                                {"PELMORA_SHOP_USER=demo", "PELMORA_SHOP_PASSWORD=" + std::string(kSecret)});
  EXPECT_EQ(separate.status, 0) << separate.err;
  EXPECT_EQ(separate.out, embedded.out);
  shop.Terminate();
  // The shop has to catch SIGTERM and exit by itself. Had the signal killed it, Wait would return
  // 128 + 15 = 143.
  EXPECT_EQ(shop.Wait(), 0);
}

TEST_F(PelmoraCommandTest, MissingProductIsReportedInTheChosenLanguage) {
  struct Case {
    const char* language;
    const char* error;
  } cases[] = {{"NL", "error: Object niet gevonden."}, {"EN", "error: Content not found."}};
  for (const auto& c : cases) {
    const auto run = Pelmora({"open", "https://ar.demo.example/?id=424242", "--language", c.language});
    EXPECT_EQ(run.status, 1);
    const auto lines = Lines(run.out);
    ASSERT_GE(lines.size(), 2u);
    // The link itself was valid, so the content scene is reached and only the load fails; a link
    // without an id stays on the start scene.
    EXPECT_EQ(lines[0], "scene: Content");
    EXPECT_EQ(lines[1], c.error);
    EXPECT_NE(run.out.find("artwork: not placed"), std::string::npos);
  }
}

// Parameter names are matched by case: "ID=5" does not count as "id", so the link names no
// artwork.
TEST_F(PelmoraCommandTest, LinkWithoutAnIdStaysOnTheStartScreen) {
  const auto run = Pelmora({"open", "https://ar.demo.example/?ID=5", "--language", "NL"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Lines(run.out)[0], "scene: Start");
  EXPECT_EQ(Lines(run.out)[1], "error: Ongeldige url.");
}

TEST_F(PelmoraCommandTest, AFailedVariationLeavesTheProductToLoadAndBePlaced) {
  // The variation's error shows first; the product's own picture still arrives after it.
  const auto run = Pelmora({"open", "https://ar.demo.example/?id=1201&variationID=999&height=100&width=70"});
  // An error shown on the way fails the run even though the artwork ends up placed, as the last
  // check expects.
  EXPECT_EQ(run.status, 1);
  const auto lines = Lines(run.out);
  ASSERT_GE(lines.size(), 2u) << run.out;
  EXPECT_EQ(lines[1], "error: Content not found.");
  EXPECT_NE(run.out.find("artwork: placed at (0.00, 1.60, 2.50), 0.70 m wide"), std::string::npos) << run.out;
}

TEST_F(PelmoraCommandTest, ATimeoutThatEndsTheWaitIsGivenAsTheReason) {
  Testing::LoopbackServer shop;
  Testing::Gate gate;
  // The pattern matches any GET path, so whichever address the loader asks for first ends up at
  // the gate.
  shop.server.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
    gate.Arrive();
    res.status = 503;
  });
  shop.Start();
  const auto run = Pelmora({"open", kLink, "--shop", shop.Url(""), "--timeout", "0.5"});
  // Opened only after the run has ended, so that no reply cuts the half-second wait short, and
  // before Stop(), so that no handler is left waiting at the gate while the server shuts down.
  gate.Open();
  shop.Stop();
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("artwork: not placed (the load had not ended when --timeout 0.5 s ran out)\n"),
            std::string::npos)
      << run.out;
}

// A size no wall can take would be placed infinitely wide; a printed code must never carry one.
TEST_F(PelmoraCommandTest, QRCodeRefusesASizeNoRoomCanHold) {
  // 1e39 is a valid double but beyond the largest float, about 3.4e38. "inf" and "nan" are texts
  // that standard number parsing accepts, and 2001 is one above the limit.
  for (const char* width : {"1e39", "inf", "nan", "0", "-5", "2001"}) {
    const fs::path file = temp.Path() / "code.png";
    const Outcome o =
        Pelmora({"qr", "https://ar.demo.example/?id=1201&width=" + std::string(width), "--out", file.string()});
    EXPECT_EQ(o.status, 1) << width;
    EXPECT_NE(o.err.find("pelmora: the width " + std::string(width) + " is no number of centimetres"),
              std::string::npos)
        << o.err;
    // Each pass uses the same file name, so a code written for one width would also be noticed in
    // the passes after it.
    EXPECT_FALSE(fs::exists(file)) << width;
  }
  // The limit itself is allowed: 2000 must pass where 2001 is refused.
  const Outcome largest =
      Pelmora({"qr", "https://ar.demo.example/?id=1201&width=2000", "--out", (temp.Path() / "ok.png").string()});
  EXPECT_EQ(largest.status, 0) << largest.err;
  Testing::HostileInputRow(8, "`width=1e39` (or 0, negative, not a number, over 2000 cm) in a link or a code",
                           "read as no size by the one link parser: `qr` refuses it and writes no code");
}

TEST_F(PelmoraCommandTest, UsageErrorsHelpAndVersion) {
  // Without a display `pelmora` alone prints the usage; with one it would open the window.
  struct NoDisplay {
    // A copy, because the pointer from getenv may no longer be valid once the variable is unset.
    std::optional<std::string> saved;
    // Subprocess copies this process's environment when it starts a child, so unsetting the
    // variable here hides the display from the runs below.
    NoDisplay() {
      if (const char* d = std::getenv("DISPLAY")) saved = d;
      unsetenv("DISPLAY");
    }
    // Puts the variable back however the test ends, so later tests in this process see the old
    // environment. If it was not set before, it stays unset.
    ~NoDisplay() {
      if (saved) setenv("DISPLAY", saved->c_str(), 1);
    }
  } noDisplay;
  struct Case {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{}, 2},
      {{"frobnicate"}, 2},
      {{"open"}, 2},
      {{"open", kLink, "--tap", "2,2"}, 2},
      {{"open", kLink, "--wall", "x.jpg"}, 2},
      {{"open", kLink, "--bogus"}, 2},
      {{"open", "-x://link/?id=5"}, 2},
      {{"open", "--", "-x://link/?id=5"}, 1},  // taken as the link, which names no artwork
      {{"open", kLink, "--site", "http://127.0.0.1:1"}, 2},
      {{"open", kLink, "--loader", "wordpress-page"}, 2},
      {{"favourites", "open"}, 2},
      {{"favourites", "remove", "0"}, 2},
      {{"favourites", "7"}, 2},
      {{"favourites", "--screenshot"}, 2},
      {{"favourites", "--loader", "wordpress-media"}, 2},
      {{"favourites", "open", "1", "--window"}, 2},
      {{"favourites", "--window"}, 2},  // the window needs a display
      {{"favourites", "--help"}, 0},
      {{"--help"}, 0},
      {{"open", "--help"}, 0},
      {{"demo-shop", "--help"}, 0},
      {{"--version"}, 0},
  };
  for (const auto& c : cases) {
    const auto run = Pelmora(c.args);
    EXPECT_EQ(run.status, c.status) << (c.args.empty() ? "(nothing)" : c.args[0]) << " " << run.err;
  }
  EXPECT_EQ(Pelmora({"--version"}).out, "pelmora 0.1.0\n");
  EXPECT_NE(Pelmora({"open", "--help"}).out.find("pelmora open [options] [--] LINK"), std::string::npos);
}

TEST_F(PelmoraCommandTest, ShopPasswordAppearsNowhere) {
  Testing::Subprocess shop({PELMORA_BINARY, "demo-shop"}, {"PELMORA_DEMO_SHOP_PASSWORD=" + std::string(kSecret)});
  const std::string url = shop.ReadLine().substr(std::string("demo shop listening on ").size());
  const fs::path shot = temp.Path() / "shot.png";
  // The rejected password contains the secret, so an error message that quoted it would be caught
  // too. The third run names no shop and no account.
  std::vector<Outcome> runs = {
      Pelmora({"open", kLink, "--shop", url, "--favourite", "--screenshot", shot.string(), "--data-dir",
               (temp.Path() / "d").string()},
              {"PELMORA_SHOP_USER=demo", "PELMORA_SHOP_PASSWORD=" + std::string(kSecret)}),
      Pelmora({"open", kLink, "--shop", url},
              {"PELMORA_SHOP_USER=demo", "PELMORA_SHOP_PASSWORD=wrong-" + std::string(kSecret)}),
      Pelmora({"demo", "--screenshot", (temp.Path() / "demo.png").string()}),
  };
  // A run that stopped early would have printed less, and would prove little about the password.
  EXPECT_EQ(runs[0].status, 0) << runs[0].err;
  // This run shares the first run's cache folder and must still fail: a refused account is not
  // covered up by artwork that was cached earlier.
  EXPECT_EQ(runs[1].status, 1);
  EXPECT_EQ(runs[2].status, 0) << runs[2].err;
  for (const auto& run : runs) {
    EXPECT_EQ(run.out.find(kSecret), std::string::npos);
    EXPECT_EQ(run.err.find(kSecret), std::string::npos);
  }
  // Finish reads until the pipes close, which happens when the shop exits. Without the signal
  // first, it would wait forever.
  shop.Terminate();
  std::string shopOut, shopErr;
  shop.Finish(shopOut, shopErr);
  EXPECT_EQ(shopOut.find(kSecret), std::string::npos);
  EXPECT_EQ(shopErr.find(kSecret), std::string::npos);
  // Walks through what the runs left behind, such as data, cache and screenshots, and searches the
  // raw bytes, so binary files are covered as well as text.
  for (const auto& entry : fs::recursive_directory_iterator(temp.Path())) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content.find(kSecret), std::string::npos) << entry.path();
  }
}

TEST_F(PelmoraCommandTest, FavouritesOfEarlierRunsAreListedInOrderAndOpenAsStored) {
  // Wider than high, unlike kLink, so a mix-up of width and height would show in the key: 100 x 70
  // cm gives 1x0.7.
  const std::string second = "https://ar.demo.example/?id=1202&height=70&width=100";
  ASSERT_EQ(Pelmora({"open", kLink, "--favourite"}).status, 0);
  const auto added = Pelmora({"open", second, "--favourite"});
  ASSERT_EQ(added.status, 0) << added.err;

  const auto list = Pelmora({"favourites"});
  EXPECT_EQ(list.status, 0) << list.err;
  // Reached as a visitor reaches it: from the start screen, which the history keeps.
  EXPECT_NE(list.err.find("[info] 1 entries in History.\n[info] Destroying current scene.\n[info] Loading scene: "
                          "Favourites\n"),
            std::string::npos)
      << list.err;
  const auto lines = Lines(list.out);
  ASSERT_EQ(lines.size(), 2u) << list.out;
  // Only the beginning is compared, because the port that follows differs from run to run.
  EXPECT_EQ(lines[0].rfind("1: 1201,1211-0.7x1x0  Zomer aan de Dijk  http://127.0.0.1:", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("2: 1202,1221-1x0.7x0  Polderlicht  http://127.0.0.1:", 0), 0u) << lines[1];

  // Row 2 opens the very id, variation and size that were stored.
  const auto opened = Pelmora({"favourites", "open", "2"});
  EXPECT_EQ(opened.status, 0) << opened.err;
  // The log names the height before the width, the reverse of the stored key: 1x0.7 becomes height
  // 0.7, width 1.
  EXPECT_NE(opened.err.find("Loading dynamic content (id 1202, variation 1221, height 0.7, width 1)"),
            std::string::npos)
      << opened.err;
  for (const char* line : {"scene: Content\n", "info: Polderlicht\n", "info: Size: 100 cm x 70 cm\n", "favourite: on\n",
                           "artwork: placed at (0.00, 1.60, 2.50), 1.00 m wide\n"})
    EXPECT_NE(opened.out.find(line), std::string::npos) << line;
  const auto past = Pelmora({"favourites", "open", "3"});
  // Row 3 is a well-formed request that this list of two cannot meet, so the status is 1. Row 0
  // can exist in no list and is a usage error, 2.
  EXPECT_EQ(past.status, 1);
  EXPECT_NE(past.err.find("pelmora: there is no favourite 3; the list has 2.\n"), std::string::npos) << past.err;
}

TEST_F(PelmoraCommandTest, EmptyFavouritesShowTheEmptyStateAlsoAfterTheLastRowGoes) {
  const std::string empty = "You have no favourites yet.\n";
  EXPECT_EQ(Pelmora({"favourites"}).out, empty);
  ASSERT_EQ(Pelmora({"open", kLink, "--favourite"}).status, 0);
  const auto removed = Pelmora({"favourites", "remove", "1"});
  EXPECT_EQ(removed.status, 0) << removed.err;
  // Removing prints the list that remains, so taking the last row gives the same text as a list
  // that was never filled.
  EXPECT_EQ(removed.out, empty);
  // A new process reads the stored list again, which shows that the removal was saved and not just
  // printed.
  EXPECT_EQ(Pelmora({"favourites"}).out, empty);
  // The report says "favourite: off" also when the artwork never came, so the run must succeed.
  const auto reopened = Pelmora({"open", kLink});
  EXPECT_EQ(reopened.status, 0) << reopened.err;
  EXPECT_NE(reopened.out.find("favourite: off"), std::string::npos);
}

TEST_F(PelmoraCommandTest, WordpressLoadersReadASitesMediaWithoutTheShopsAccountAndStopAtAPost) {
  Testing::LoopbackServer site;
  // The logger runs on the server's threads while the test reads the list on its own, so both take
  // this lock.
  std::mutex mutex;
  std::vector<std::string> authorizations;
  site.server.set_logger([&](const httplib::Request& req, const httplib::Response&) {
    std::lock_guard lock(mutex);
    authorizations.push_back(req.get_header_value("Authorization"));
  });
  // The address of the picture is put together when the request arrives, after Start(). The markup
  // in the title must be gone from the report: "Canola at dusk".
  site.server.Get("/wp-json/wp/v2/media/31", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"id": 31, "title": {"rendered": "Canola <em>at dusk</em>"}, "source_url": ")" +
                        site.Url("/uploads/canola.png") + "\"}",
                    "application/json");
  });
  site.server.Get("/uploads/canola.png", [](const httplib::Request&, httplib::Response& res) {
    const auto png = Testing::EncodePng(Testing::Quadrants(60, 40));
    res.set_content(std::string(png.begin(), png.end()), "image/png");
  });
  site.Start();
  const std::vector<std::string> args = {
      "open", "https://ar.site.example/?id=31&width=50", "--loader", "wordpress-media", "--site", site.Url("")};
  // The shop's account is set on purpose; the site must not receive it.
  const auto media = Pelmora(args, {"PELMORA_SHOP_USER=shop", "PELMORA_SHOP_PASSWORD=" + std::string(kSecret)});
  EXPECT_EQ(media.status, 0) << media.err;
  EXPECT_NE(media.out.find("info: Canola at dusk\n"), std::string::npos) << media.out;
  EXPECT_NE(media.out.find("artwork: placed at (0.00, 1.60, 2.50), 0.50 m wide\n"), std::string::npos);
  {
    // The lock is held only within this block. Kept into the next run, it would block the logger
    // and with it the server's replies.
    std::lock_guard lock(mutex);
    // A missing header reads as an empty string, so two empty entries mean two requests without an
    // account.
    EXPECT_EQ(authorizations, (std::vector<std::string>{"", ""}));  // the media item and its picture
    // Emptied so that front() below is the first request of the next run.
    authorizations.clear();
  }
  // An account of the site's own goes to the site's API.
  ASSERT_EQ(Pelmora(args, {"PELMORA_SITE_USER=reader", "PELMORA_SITE_PASSWORD=pw"}).status, 0);
  {
    std::lock_guard lock(mutex);
    ASSERT_FALSE(authorizations.empty());
    // HTTP Basic authentication sends "user:password" in Base64. Only the first request, the one
    // to the API, is checked here.
    EXPECT_EQ(authorizations.front(), "Basic " + Platform::Base64Encode("reader:pw"));
  }
  // Kept as a favourite, it opens again from the list through the site's loader.
  auto keep = args;
  keep.push_back("--favourite");
  ASSERT_EQ(Pelmora(keep).status, 0);
  const auto reopened = Pelmora({"favourites", "open", "1", "--loader", "wordpress-media", "--site", site.Url("")});
  EXPECT_EQ(reopened.status, 0) << reopened.err;
  EXPECT_NE(reopened.out.find("info: Canola at dusk\n"), std::string::npos) << reopened.out;
  // A deployment that reads a site names it in the settings: then no run needs the options.
  const fs::path config = temp.Path() / "site.json";
  std::ofstream(config) << R"({"loader": "wordpress-media", "site": ")" << site.Url("") << "\"}";
  // Neither --loader nor --site is given, so both have to come from the settings file.
  const auto configured = Pelmora({"open", "https://ar.site.example/?id=31&width=50", "--config", config.string()});
  EXPECT_EQ(configured.status, 0) << configured.err;
  EXPECT_NE(configured.out.find("info: Canola at dusk\n"), std::string::npos) << configured.out;
  site.Stop();

  // The demo shop's own post names no picture.
  const auto post = Pelmora({"open", "https://ar.demo.example/?id=1", "--loader", "wordpress-post"});
  EXPECT_EQ(post.status, 1);
  // The expected text is taken from the dictionary, so a new wording there does not break this
  // test.
  EXPECT_NE(post.out.find("error: " + Dict::GetHumanReadable(Dict::Error::CONTENT_WITHOUT_IMAGE, Language::EN) + "\n"),
            std::string::npos)
      << post.out;
  EXPECT_NE(post.err.find("HTTP Request: http://127.0.0.1:"), std::string::npos);
  EXPECT_NE(post.err.find("/wp-json/wp/v2/posts/1\n"), std::string::npos);
}

TEST_F(PelmoraCommandTest, AModelThatFailsToImportShowsAnErrorInTheVisitorsLanguageAndIsNotPlaced) {
  // With the extra link, a walk up the parents from the first model comes back to it and never
  // reaches a root.
  Testing::FbxScene loop = Testing::FbxScene::Chain(4);
  loop.links.push_back({Testing::FbxScene::kFirstModel, Testing::FbxScene::kFirstModel + 3});  // under its grandchild
  Testing::FbxScene nested = Testing::FbxScene::Chain(1);
  nested.extraNesting = 200;
  std::string damaged = Testing::BinaryFbx(Testing::FbxScene::Chain(3), 7400);
  // Half the file keeps a valid beginning, so the damage shows only once reading is under way.
  damaged.resize(damaged.size() / 2);
  // In indices.obj the face names vertex 9 although the file has three; OBJ counts vertices from
  // 1.
  const std::map<std::string, std::string> models = {
      {"/models/loop.fbx", Testing::AsciiFbx(loop)},
      {"/models/indices.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n"},
      {"/models/damaged.fbx", damaged},
      {"/models/nested.fbx", Testing::BinaryFbx(nested, 7500)},
  };
  Testing::LoopbackServer site;
  for (const auto& [path, body] : models)
    site.server.Get(path, [body](const httplib::Request&, httplib::Response& res) {
      res.set_content(body, "application/octet-stream");
    });
  std::map<std::string, std::string> sources;  // media id: its source_url, a path on the site or an address
  // The size is taken before the new entry goes in, so ids run from 40 in the map's sorted order:
  // damaged 40, indices 41, loop 42, nested 43. They stay clear of 60 to 62 below, where insert
  // would skip an id already present.
  for (const auto& [path, body] : models) sources[std::to_string(40 + sources.size())] = path;
  const std::map<std::string, std::string> refused = {
      {"60", "file://" + (temp.Path() / "cube.obj").string()},
      {"61", "data:text/plain,v 0 0 0"},
      {"62", "/models/noextension"},
  };
  sources.insert(refused.begin(), refused.end());
  for (const auto& [id, source] : sources)
    site.server.Get("/wp-json/wp/v2/media/" + id, [&site, source](const httplib::Request&, httplib::Response& res) {
      // Paths on the site become full addresses once the port is known; "file:" and "data:"
      // sources are passed on unchanged.
      const std::string address = source.starts_with("/") ? site.Url(source) : source;
      res.set_content(R"({"id": 1, "title": {"rendered": "Model"}, "source_url": ")" + address + "\"}",
                      "application/json");
    });
  site.Start();
  // A sound model really lies at the "file:" address, so its failure cannot be put down to a
  // missing file.
  std::ofstream(temp.Path() / "cube.obj") << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

  for (const auto& [id, source] : sources) {
    SCOPED_TRACE(id + ": " + source);
    const bool model = !refused.contains(id);
    // Dutch for every other one, so both languages of the message are seen.
    const Language language = std::stoi(id) % 2 == 0 ? Language::EN : Language::NL;
    const auto run = Pelmora({"open", "https://ar.site.example/?id=" + id + "&width=50", "--loader", "wordpress-media",
                              "--site", site.Url(""), "--language", language == Language::EN ? "EN" : "NL"});
    EXPECT_EQ(run.status, 1) << run.err;
    // The line break directly after "not placed" matters: a run that hit its timeout would add the
    // reason in brackets.
    EXPECT_NE(run.out.find("artwork: not placed\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("artwork: placed"), std::string::npos) << run.out;
    // Source 60 ends in .obj and must give the model message. Sources 61 and 62 have no such
    // ending, so for them the test asks only for some error.
    if (model || id == "60") {
      EXPECT_NE(run.out.find("error: " + Dict::GetHumanReadable(Dict::Error::MODEL_NOT_IMPORTED, language) + "\n"),
                std::string::npos)
          << run.out;
    } else {
      EXPECT_NE(run.out.find("error: "), std::string::npos) << run.out;
    }
  }
  Testing::HostileInputRow(
      12, "a model that fails to import (parent loop, bad indices, damaged, too deep, `file:` or `data:` source)",
      "an error panel in the visitor's language, not placed, `open` exits 1");
}

TEST_F(PelmoraCommandTest, ArtworkSeenBeforeOpensWithTheShopStopped) {
  // Held by pointer so that the shop can be destroyed halfway through the test.
  auto shop = std::make_unique<Testing::Subprocess>(
      std::vector<std::string>{PELMORA_BINARY, "demo-shop"},
      std::vector<std::string>{"PELMORA_DEMO_SHOP_PASSWORD=" + std::string(kSecret)});
  const std::string url = shop->ReadLine().substr(std::string("demo shop listening on ").size());
  const std::vector<std::string> account = {"PELMORA_SHOP_USER=demo", "PELMORA_SHOP_PASSWORD=" + std::string(kSecret)};
  const auto first = Pelmora({"open", kLink, "--shop", url}, account);
  ASSERT_EQ(first.status, 0) << first.err;
  shop->Terminate();
  // Terminate only sends the signal; the destructor waits for the process to end, so the shop is
  // gone before the next run.
  shop.reset();

  const auto again = Pelmora({"open", kLink, "--shop", url}, account);
  EXPECT_EQ(again.status, 0) << again.err;
  // The visitor's report is the same as with the shop running; only the log tells that the cache
  // was used.
  EXPECT_EQ(again.out, first.out);
  EXPECT_NE(again.err.find("from the cache."), std::string::npos) << again.err;

  // Product 1202 was never opened here, so there is no stored copy to fall back on and the stopped
  // shop shows as an error.
  const auto unseen = Pelmora({"open", "https://ar.demo.example/?id=1202&height=70&width=100", "--shop", url}, account);
  EXPECT_EQ(unseen.status, 1);
  EXPECT_NE(unseen.out.find("error: " + Dict::GetHumanReadable(Dict::Error::CONTENT_ERROR, Language::EN) + "\n"),
            std::string::npos)
      << unseen.out;
  EXPECT_EQ(unseen.err.find("from the cache."), std::string::npos);
}

}  // namespace
}  // namespace Pelmora
