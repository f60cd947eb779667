/*
 * Checks in a temporary folder that a file is replaced whole, gets the expected permissions and
 * stays as it was when a write fails. The tests write through WriteFileAtomically, with a list of
 * pieces or with a filler that is handed the open FILE, and then look at the folder from outside.
 * The names in the folder count as much as the bytes, since a leftover working file would show up
 * only there.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/desktop/AtomicFile.h"
#include "support/TempFolder.h"

namespace Pelmora::Platform::Desktop {
namespace {

std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  // A directory is listed in no set order, so the names are sorted to compare them with a fixed
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

unsigned Mode(const std::filesystem::path& path) {
  struct stat info {};
  // A file that cannot be examined gives 0, which matches neither 0666 nor 0600, so a missing file
  // fails the check.
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

TEST(AtomicFile, ReplacesTheFileWholeWhileAReaderKeepsTheOneItOpened) {
  Testing::TempFolder temp;
  const auto path = temp.Path() / "entry";
  ASSERT_TRUE(WriteFileAtomically(path, {"old"}));
  std::ifstream reader(path, std::ios::binary);

  const std::string body(1 << 20, 'b');
  // The pieces are joined in order and the empty one adds nothing: 5 + 1048576 bytes in all.
  ASSERT_TRUE(WriteFileAtomically(path, {"head\n", "", body}));
  EXPECT_EQ(Read(path), "head\n" + body);
  // A new file took the name: the one written over in place would show the reader new bytes.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), {}), "old");
  EXPECT_EQ(Names(temp.Path()), std::vector<std::string>{"entry"});
}

TEST(AtomicFile, AnOwnersFileIsItsOwnersWhateverTheUmaskAndAnyOtherFollowsTheUmask) {
  Testing::TempFolder temp;
  // The umask belongs to the whole process, so the old one is kept to be put back at the end.
  const mode_t before = ::umask(0);  // the most open there is
  const auto path = temp.Path() / "file";
  ASSERT_TRUE(WriteFileAtomically(path, {"x"}));
  EXPECT_EQ(Mode(path), 0666u);
  // What stood there before, readable by all, does not lend the new file its mode.
  ASSERT_TRUE(WriteFileAtomically(path, {"y"}, {.ownerOnly = true}));
  EXPECT_EQ(Mode(path), 0600u);
  ::umask(before);
}

TEST(AtomicFile, AFailedWriteLeavesTheFileAsItWasAndNothingBeside) {
  struct Case {
    const char* what;
    std::string name;  // under the folder
    FileFiller fill;
    std::string why;  // what the error says after the file's name
  };
  // Writes some bytes before it fails, so there is a partly filled file to get rid of.
  const FileFiller half = [](std::FILE* file) -> Result<void> {
    std::fputs("half", file);
    return Unexpected("the encoder gave up");
  };
  const FileFiller whole = [](std::FILE* file) -> Result<void> {
    std::fputs("new", file);
    return {};
  };
  for (const Case& c : {
           Case{"the filler fails", "file", half, "the encoder gave up"},
           Case{"the folder is missing", "missing/file", whole, "No such file or directory"},
           Case{"a folder holds the name", "folder", whole, "Is a directory"},
       }) {
    SCOPED_TRACE(c.what);
    Testing::TempFolder temp;
    std::ofstream(temp.Path() / "file") << "old";
    std::filesystem::create_directory(temp.Path() / "folder");
    const auto path = temp.Path() / c.name;

    const Result<void> written = WriteFileAtomically(path, c.fill);
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().starts_with("cannot write " + path.string() + ": " + c.why)) << written.error();
    EXPECT_EQ(Read(temp.Path() / "file"), "old");
    EXPECT_EQ(Names(temp.Path()), (std::vector<std::string>{"file", "folder"}));
  }
}

}  // namespace
}  // namespace Pelmora::Platform::Desktop
