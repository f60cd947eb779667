// kill -9 in the middle of favourite writes: a child process changes the stored list over and
// over, the test kills it at a random moment, and the list read back must be the one before
// or the one after the change that was cut off, never a mix, never lost.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <random>
#include <sstream>
#include <thread>

#include "TestSupport.h"
#include "favourites/Favourites.h"
#include "platform/desktop/sqlite/SqliteStore.h"
#include "support/TempFolder.h"

namespace Pelmora {
namespace {

using Ids = std::vector<std::string>;

// The change the writer makes next, so that the test knows both states around any write:
// grow to five artworks, then take the oldest off, numbering new ones on.
Ids NextState(Ids ids, int& next) {
  if (ids.size() < 5)
    ids.push_back(std::to_string(next++));
  else
    ids.erase(ids.begin());
  return ids;
}

std::string Line(const Ids& ids) {
  std::string line;
  for (const auto& id : ids) line += id + " ";
  return line;
}

Ids StoredIds(const std::filesystem::path& folder) {
  ResetProcessState();
  Favourites::SetStore(Platform::Desktop::SqliteStore::Open(folder));
  Ids ids;
  for (const auto& content : Favourites::GetFavourites()) ids.push_back(content->id.value_or(""));
  ResetProcessState();  // lets go of the file
  return ids;
}

// The writer: applies NextState through the favourites, one stored write each, and reports each
// state written on `report` once the write has returned. Never returns.
[[noreturn]] void Writer(const std::filesystem::path& folder, int next, int report) {
  ResetProcessState();
  Favourites::SetStore(Platform::Desktop::SqliteStore::Open(folder));
  for (;;) {
    Ids ids;
    for (const auto& content : Favourites::GetFavourites()) ids.push_back(content->id.value_or(""));
    const Ids after = NextState(ids, next);
    if (after.size() > ids.size()) {
      auto content = std::make_shared<Content>();
      content->id = after.back();
      content->title = "Artwork " + after.back();
      content->description = std::string(2000, 'x');  // a write of some length, to be cut through
      Favourites::AddFavourite(content);
    } else {
      Favourites::RemoveFavourite(*Favourites::GetFavourites().front());
    }
    const std::string line = Line(after) + "\n";
    if (write(report, line.data(), line.size()) < 0) _exit(2);
  }
}

struct FavouritesKillTest : Testing::AppTest {
  Testing::TempFolder data;
};

TEST_F(FavouritesKillTest, StoredListIsTheStateBeforeOrAfterTheInterruptedWrite) {
  std::mt19937 random(std::random_device{}());
  Ids stored = StoredIds(data.Path());
  int next = 1, kills = 0, before = 0, after = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (; kills < 40 && std::chrono::steady_clock::now() < deadline; ++kills) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    std::cout.flush();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipeFds[0]);
      Writer(data.Path(), next, pipeFds[1]);
    }
    close(pipeFds[1]);
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(500, 20000)(random)));
    kill(child, SIGKILL);
    // Bounded: a writer stuck where a kill cannot reach it (disk I/O) fails the test instead.
    int status = 0;
    const auto killed = std::chrono::steady_clock::now();
    while (waitpid(child, &status, WNOHANG) == 0) {
      ASSERT_LT(std::chrono::steady_clock::now() - killed, std::chrono::seconds(10)) << "the writer did not die";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended on its own";

    std::string reported;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) reported.append(buffer, n);
    close(pipeFds[0]);

    // The last state the writer finished, and the one it was writing when it died.
    Ids finished = stored;
    int numbering = next;
    std::istringstream lines(reported);
    for (std::string line; std::getline(lines, line);) {
      finished = NextState(finished, numbering);
      ASSERT_EQ(Line(finished), line);
    }
    int afterNumbering = numbering;
    const Ids interrupted = NextState(finished, afterNumbering);

    stored = StoredIds(data.Path());
    if (stored == finished) {
      ++before;
      next = numbering;
    } else if (stored == interrupted) {
      ++after;
      next = afterNumbering;
    } else {
      FAIL() << "kill " << kills << ": stored [" << Line(stored) << "], expected [" << Line(finished) << "] or ["
             << Line(interrupted) << "]";
    }
  }
  EXPECT_GE(kills, 24);
  EXPECT_TRUE(log.Texts(Platform::LogLevel::Error).empty());
  std::cout << "reliability-kill| " << kills << " | " << before << " | " << after << " | 0\n";
}

}  // namespace
}  // namespace Pelmora
