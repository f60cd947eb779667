/*
 * Runs the `start` command as a child process and follows the scenes it prints, from the splash to
 * the start screen and on to whatever the given taps open. Start() runs it to its end and times
 * the whole run; the test of unplayable splashes reads line by line instead, to time the step from
 * one scene to the next. Input meant for the splash comes first on the command line, and later
 * taps go to the scenes that follow.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "runner/Subprocess.h"
#include "support/TempFolder.h"

namespace Pelmora {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct StartRun {
  int status;
  std::string out, err;
  double seconds;
};

StartRun Start(const Testing::TempFolder& temp, std::vector<std::string> args) {
  args.insert(args.begin(), {PELMORA_BINARY, "start"});
  Testing::Subprocess process(
      args, {"XDG_DATA_HOME=" + (temp.Path() / "data").string(), "XDG_CACHE_HOME=" + (temp.Path() / "cache").string()});
  StartRun run;
  // Timing starts once the child has been spawned and stops when it has exited, so it includes the
  // program's own start and shutdown.
  const auto begin = std::chrono::steady_clock::now();
  run.status = process.Finish(run.out, run.err);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  return run;
}

TEST(StartCommand, TheSplashVideoPlaysToItsEndThenTheStartSceneFollows) {
  Testing::TempFolder temp;
  const auto run = Start(temp, {});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Lines(run.out), (std::vector<std::string>{"scene: Splash", "scene: Start"}));
  EXPECT_GE(run.seconds, 1.8);  // the splash lasts two seconds
}

// The splash is the first thing a visitor sees; when it cannot play, it must not keep them
// there: the start scene follows within three seconds, and one warning says why.
TEST(StartCommand, ASplashThatCannotPlayLeadsOnToTheStartSceneWithinThreeSecondsWithOneWarning) {
  Testing::TempFolder temp;
  const std::filesystem::path assets(PELMORA_ASSET_DIR);
  const std::string noPlugins = (temp.Path() / "no-plugins").string();
  std::filesystem::create_directories(noPlugins);
  struct Case {
    const char* what;
    // The text "bundled" is a marker for the real video; any other text is written out as the
    // file's content.
    std::optional<std::string> splash;  // the file's bytes; none: no file
    std::vector<std::string> environment;
  };
  // An empty plugin folder and a registry file of its own keep GStreamer from finding installed
  // plugins or a cached list of them. In the last case only the Theora decoder is ruled out, by
  // its rank.
  const Case cases[] = {
      {"a missing file", std::nullopt, {}},
      {"a corrupt file", std::string(4000, '\x5a'), {}},
      {"no GStreamer plugins at all",
       "bundled",
       {"GST_PLUGIN_SYSTEM_PATH_1_0=" + noPlugins, "GST_PLUGIN_PATH_1_0=" + noPlugins,
        "GST_REGISTRY_1_0=" + (temp.Path() / "registry.bin").string()}},
      {"no decoder for its pictures", "bundled", {"GST_PLUGIN_FEATURE_RANK=theoradec:NONE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The bundled assets, with the splash of the case.
    const auto folder = temp.Path() / "assets";
    // Creating a link fails when the name exists, and writing through a leftover splash.ogv link
    // would overwrite the bundled video, so each case starts with an empty folder. remove_all
    // deletes links, not their targets.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (const char* name : {"pelmora.json", "demo-shop"})
      std::filesystem::create_symlink(assets / name, folder / name);
    if (c.splash == "bundled")
      std::filesystem::create_symlink(assets / "splash.ogv", folder / "splash.ogv");
    else if (c.splash)
      std::ofstream(folder / "splash.ogv", std::ios::binary) << *c.splash;

    std::vector<std::string> environment = c.environment;
    environment.push_back("PELMORA_ASSETS=" + folder.string());
    environment.push_back("XDG_DATA_HOME=" + (temp.Path() / "data").string());
    environment.push_back("XDG_CACHE_HOME=" + (temp.Path() / "cache").string());
    Testing::Subprocess process({PELMORA_BINARY, "start"}, environment);
    // ReadLine returns as soon as the line arrives, so the clock below starts when the splash is
    // announced. This needs the command to flush each scene line; lines held back would arrive
    // together and make the gap look like zero.
    ASSERT_EQ(process.ReadLine(), "scene: Splash");
    const auto shown = std::chrono::steady_clock::now();
    ASSERT_EQ(process.ReadLine(), "scene: Start");
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - shown).count(), 3.0);
    std::string out, err;
    EXPECT_EQ(process.Finish(out, err), 0) << err;
    int warnings = 0;
    // A matching line adds 1, so both silence and a repeated warning fail the check below.
    for (const auto& line : Lines(err)) warnings += line.starts_with("[warning]");
    EXPECT_EQ(warnings, 1) << err;
  }
}

TEST(StartCommand, TheSpaceBarOrATapSkipsTheSplashAndLaterTapsReachTheFavourites) {
  Testing::TempFolder temp;
  // The first input is used up by the splash, so the second tap lands on the start screen.
  for (const char* skip : {"--key=Space", "--tap=0.9,0.1"}) {
    SCOPED_TRACE(skip);
    // The favourites tile is the third of the start screen's three, along its foot.
    const auto run = Start(temp, {skip, "--tap", "0.8,0.84"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Lines(run.out), (std::vector<std::string>{"scene: Splash", "scene: Start", "scene: Favourites"}));
  }
}

TEST(StartCommand, BackOnTheSplashExitsTheAppAndSaysSoRatherThanWaitingOut) {
  Testing::TempFolder temp;
  const auto run = Start(temp, {"--key", "Back"});
  // "Back" is a known key, so the command line is accepted and the run itself fails with 1; an
  // unknown key gives 2.
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("the app exited before the start scene was reached"), std::string::npos) << run.err;
}

TEST(StartCommand, AKeyItDoesNotKnowIsAUsageError) {
  Testing::TempFolder temp;
  const auto run = Start(temp, {"--key", "Hyper"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("--key"), std::string::npos);
}

}  // namespace
}  // namespace Pelmora
