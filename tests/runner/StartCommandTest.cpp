#include <gtest/gtest.h>

#include <chrono>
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

TEST(StartCommand, TheSpaceBarOrATapSkipsTheSplashAndLaterTapsReachTheFavourites) {
  Testing::TempFolder temp;
  for (const char* skip : {"--key=Space", "--tap=0.9,0.1"}) {
    SCOPED_TRACE(skip);
    // The favourites tile is the third of the start screen's three, in its lower part.
    const auto run = Start(temp, {skip, "--tap", "0.8,0.675"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Lines(run.out), (std::vector<std::string>{"scene: Splash", "scene: Start", "scene: Favourites"}));
  }
}

TEST(StartCommand, BackOnTheSplashExitsTheAppAndSaysSoRatherThanWaitingOut) {
  Testing::TempFolder temp;
  const auto run = Start(temp, {"--key", "Back"});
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
