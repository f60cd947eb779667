/*
 * Checks the ways a link reaches the app: scanning codes from pictures or a webcam, and clicking
 * through the demo shop. Opening the link directly is the measure, since a scan or a browse must
 * give the same report once its own extra lines are taken out. Most tests run the binary as a
 * child process with a data folder of their own, while printed codes and the shop's catalogue
 * codes are read back with a camera and decoder inside the test. Several tests skip when
 * GStreamer, qrencode or a display is lacking.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "demoshop/DemoShop.h"
#include "platform/desktop/gstreamer/GstCamera.h"
#include "platform/desktop/gtk/EnsureGtk.h"
#include "platform/desktop/zxing/ZXingQRDecoder.h"
#include "runner/Subprocess.h"
#include "support/HostileInputRow.h"
#include "support/QRPictures.h"
#include "support/TempFolder.h"
#include "support/VideoFile.h"

namespace Pelmora::Testing {
namespace {

// Used both as an argument and as the content of a code, so the report of a scan can be held
// against that of an open.
constexpr const char* kLink = "https://ar.demo.pelmora.example/?id=1201&height=100&width=70";

struct Outcome {
  int status;
  std::string out, err;
};

Outcome RunPelmora(std::vector<std::string> words) {
  Subprocess child(std::move(words));
  Outcome o;
  o.status = child.Finish(o.out, o.err);
  return o;
}

// The report without the lines that only one way in gives.
std::string Without(const std::string& report, const std::string& prefix) {
  std::istringstream lines(report);
  std::string line, kept;
  // Each kept line is written back with a newline, so text without a final one gains it. Comparing
  // the result with a whole report therefore relies on that report ending in a newline.
  while (std::getline(lines, line))
    if (!line.starts_with(prefix)) kept += line + "\n";
  return kept;
}

class WaysInCommandTest : public ::testing::Test {
 protected:
  // Puts the binary in front and the shared options behind, whatever the subcommand: "scan a.png"
  // becomes "scan a.png --data-dir FOLDER/data --log-level error" after the binary.
  std::vector<std::string> Command(std::vector<std::string> words) {
    words.insert(words.begin(), PELMORA_BINARY);
    for (const char* option : {"--data-dir", "--log-level"}) words.push_back(option);
    // Both option names are already at the end, so one place before the end lies between them,
    // where the value of --data-dir belongs.
    words.insert(words.end() - 1, (folder.Path() / "data").string());
    words.push_back("error");
    return words;
  }
  TempFolder folder;
};

TEST_F(WaysInCommandTest, ScanningACodeGivesTheReportOfOpeningItsLink) {
  if (!Platform::Desktop::EnsureGStreamer()) GTEST_SKIP() << "no GStreamer";
  const auto text = folder.Path() / "text.png", link = folder.Path() / "link.png";
  if (!QrencodePng("Welkom bij Tovenhal", text) || !QrencodePng(kLink, link)) GTEST_SKIP() << "qrencode is needed";

  const Outcome opened = RunPelmora(Command({"open", kLink}));
  // The code that is plain text comes first, so the scan has to report it and go on to the link.
  const Outcome scanned = RunPelmora(Command({"scan", text.string(), link.string()}));
  ASSERT_EQ(opened.status, 0) << opened.err;
  EXPECT_EQ(scanned.status, 0) << scanned.err;
  // The QR screen's preview shows the first picture the decoder reads, at its own size.
  const auto first = ReadPicture(text);
  ASSERT_TRUE(first);
  // A code's picture is square, so its width serves for both sides of the preview.
  const std::string side = std::to_string(first->width);
  // (A code read in the frame the picture first shows is reported in that frame too.)
  EXPECT_NE(scanned.out.find("preview: " + side + "x" + side + ", ratio 1.000\n"), std::string::npos) << scanned.out;
  EXPECT_TRUE(
      Without(scanned.out, "preview: ").starts_with("qr: Welkom bij Tovenhal\nqr: " + std::string(kLink) + "\n"))
      << scanned.out;
  // With the scan's own lines taken out, the rest must equal the open's report byte for byte and
  // in the same order.
  EXPECT_EQ(Without(Without(scanned.out, "qr: "), "preview: "), opened.out);

  // Nothing but text: every file is seen, nothing is placed.
  const Outcome plain = RunPelmora(Command({"scan", text.string()}));
  EXPECT_EQ(plain.status, 1);
  EXPECT_NE(plain.out.find("qr: Welkom bij Tovenhal\nscene: QR\n"), std::string::npos) << plain.out;
  // Naming nothing to scan is a wrong command and gives 2, while a scan that finds no link gives
  // 1.
  EXPECT_EQ(RunPelmora(Command({"scan"})).status, 2);
}

// A file the camera cannot read is told and passed over: the codes in the files after it are
// still read.
TEST_F(WaysInCommandTest, ScanningTellsOfAFileItCannotReadAndGoesOnWithTheNext) {
  if (!Platform::Desktop::EnsureGStreamer()) GTEST_SKIP() << "no GStreamer";
  const auto text = folder.Path() / "text.png", link = folder.Path() / "link.png";
  if (!QrencodePng("Welkom bij Tovenhal", text) || !QrencodePng(kLink, link)) GTEST_SKIP() << "qrencode is needed";
  // One file of noise, one without bytes and one that only starts like a video. The head of the
  // last is built with a stated length of 16, because it contains zero bytes at which a plain
  // literal would be cut off.
  const auto random = folder.Path() / "random.png", empty = folder.Path() / "empty.png",
             video = folder.Path() / "broken.avi";
  {
    // The enclosing braces close this stream, so all bytes are written out before the child opens
    // the file.
    std::ofstream out(random, std::ios::binary);
    // The fixed seed gives the same 4096 bytes on each run. The shift takes the top byte of the
    // state, as the low bits of such a generator repeat after short periods. Unsigned arithmetic
    // makes the overflow well defined.
    std::uint32_t state = 12345;
    for (int i = 0; i < 4096; ++i) out.put(static_cast<char>((state = state * 1103515245u + 12345u) >> 24));
  }
  // Opening the stream is enough to create the file with nothing in it.
  std::ofstream(empty, std::ios::binary).flush();
  // A video's container head with nothing of a video after it.
  std::ofstream(video, std::ios::binary) << std::string(
                                                "RIFF\x10\x27\x00\x00"
                                                "AVI LIST",
                                                16)
                                         << std::string(600, '\x7f');
  const std::vector<std::filesystem::path> bad = {random, empty, video};

  const Outcome scanned =
      RunPelmora(Command({"scan", random.string(), empty.string(), video.string(), text.string(), link.string()}));
  // The bad files do not spoil the status, since a link was found after them.
  EXPECT_EQ(scanned.status, 0) << scanned.err;
  for (const auto& file : bad)
    EXPECT_NE(scanned.err.find("pelmora: " + file.string() + ": "), std::string::npos) << scanned.err;
  // That wording belongs to a camera that cannot run at all, as with the missing webcam in a later
  // test.
  EXPECT_EQ(scanned.err.find("the camera failed"), std::string::npos) << scanned.err;
  // The camera's preview is told at its first frame, which may come between two codes.
  EXPECT_NE(Without(scanned.out, "preview: ").find("qr: Welkom bij Tovenhal\nqr: " + std::string(kLink) + "\n"),
            std::string::npos)
      << scanned.out;
  EXPECT_NE(scanned.out.find("artwork: placed at"), std::string::npos) << scanned.out;

  // Bad files after the last code, and nothing but bad files: each is told once, nothing placed.
  const Outcome after = RunPelmora(Command({"scan", text.string(), random.string()}));
  EXPECT_EQ(after.status, 1);
  EXPECT_NE(after.out.find("qr: Welkom bij Tovenhal\n"), std::string::npos) << after.out;
  EXPECT_NE(after.err.find("pelmora: " + random.string() + ": "), std::string::npos) << after.err;
  const Outcome none = RunPelmora(Command({"scan", random.string(), empty.string()}));
  EXPECT_EQ(none.status, 1);
  for (const auto& file : {random, empty}) {
    const std::string line = "pelmora: " + file.string() + ": ";
    const auto at = none.err.find(line);
    EXPECT_NE(at, std::string::npos) << none.err;
    // A second search from just past the first hit must find nothing, so the file is told once. If
    // the first search failed, npos + 1 wraps to 0 and the search merely starts over.
    EXPECT_EQ(none.err.find(line, at + 1), std::string::npos) << none.err;
  }
  Testing::HostileInputRow(13, "a file to scan that is random bytes, empty or a broken video",
                           "`pelmora: FILE: why` on stderr, and the scan goes on with the next file");
}

// A printed code is anyone's text: the report shows its control characters, so it cannot
// clear or rewrite the terminal it is read on.
TEST_F(WaysInCommandTest, AScannedCodesControlCharactersAreShownNotObeyed) {
  if (!Platform::Desktop::EnsureGStreamer()) GTEST_SKIP() << "no GStreamer";
  const auto code = folder.Path() / "code.png";
  // A hex escape in a literal takes in every hex digit that follows it; here the bracket and the
  // space end the two escapes.
  if (!QrencodePng("\x1b[2Jwiped\x07 Tovenhal", code)) GTEST_SKIP() << "qrencode is needed";
  const Outcome scanned = RunPelmora(Command({"scan", code.string()}));
  // The doubled backslashes look for the visible characters of the escaped form, not for the
  // control bytes themselves.
  EXPECT_NE(scanned.out.find("qr: \\x1b[2Jwiped\\x07 Tovenhal\n"), std::string::npos) << scanned.out;
  for (const std::string& written : {scanned.out, scanned.err})
    for (const char c : written) EXPECT_FALSE(c == '\x1b' || c == '\x07') << written;
  Testing::HostileInputRow(14, "a code holding escape sequences or NUL",
                           "its control characters written escaped in the report and the log");
}

TEST_F(WaysInCommandTest, ScanningInTheWindowShowsThePreviewAndOpensTheArtwork) {
  if (const auto display = Platform::Desktop::EnsureGtk(); !display)
    GTEST_SKIP() << "the window needs a display: " << display.error();
  const auto link = folder.Path() / "link.png";
  if (!QrencodePng(kLink, link)) GTEST_SKIP() << "qrencode is needed";
  const Outcome o = RunPelmora(Command({"scan", link.string(), "--window"}));
  EXPECT_EQ(o.status, 0) << o.err;
  const auto picture = ReadPicture(link);
  ASSERT_TRUE(picture);
  const std::string side = std::to_string(picture->width);
  EXPECT_NE(o.out.find("preview: " + side + "x" + side + ", ratio 1.000\n"), std::string::npos) << o.out;
  // The content scene must follow the code's line directly. Preview lines are taken out first
  // because one may come between the two.
  EXPECT_NE(Without(o.out, "preview: ").find("qr: " + std::string(kLink) + "\nscene: Content\n"), std::string::npos)
      << o.out;
}

TEST_F(WaysInCommandTest, ScanningWithAWebcamThatIsNotThereSaysWhyAndPlacesNothing) {
  if (!Platform::Desktop::EnsureGStreamer()) GTEST_SKIP() << "no GStreamer";
  const Outcome o = RunPelmora(Command({"scan", "--camera", "/dev/pelmora-no-camera", "--timeout", "20"}));
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("pelmora: the camera failed: /dev/pelmora-no-camera: "), std::string::npos) << o.err;
  EXPECT_NE(o.out.find("artwork: not placed (no code held a content link)"), std::string::npos) << o.out;
  // No frame ever came from the device, so no preview may be reported.
  EXPECT_EQ(o.out.find("preview: "), std::string::npos) << o.out;
}

TEST_F(WaysInCommandTest, APrintedCodeIsOnlyMadeForALinkTheAppFollows) {
  const auto file = folder.Path() / "code.png";
  const Outcome made = RunPelmora({PELMORA_BINARY, "qr", kLink, "--out", file.string()});
  ASSERT_EQ(made.status, 0) << made.err;
  // The file is read back and decoded here, so the test checks the code itself and not just the
  // command's exit status.
  Platform::Desktop::GstCamera camera(Platform::CameraOptions::Files({file.string()}, Platform::PixelFormat::Grey));
  camera.Start();
  const auto frames = TakeAllFrames(camera);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(Platform::Desktop::ZXingQRDecoder::Decode(frames[0]), kLink);

  // A link without an id, one with an empty id and one whose width is not a number, each with the
  // reason expected on stderr.
  const std::pair<const char*, const char*> refused[] = {
      {"https://ar.demo.pelmora.example/?height=100", "Invalid url"},
      {"https://ar.demo.pelmora.example/?id=&width=70", "Invalid url"},
      {"https://ar.demo.pelmora.example/?id=1201&width=wide", "width wide is no number"},
  };
  for (const auto& [link, why] : refused) {
    const Outcome o = RunPelmora({PELMORA_BINARY, "qr", link, "--out", (folder.Path() / "refused.png").string()});
    EXPECT_EQ(o.status, 1) << link;
    EXPECT_NE(o.err.find(why), std::string::npos) << o.err;
  }
  // Every refusal named this same output file, so one look after the loop shows that none of them
  // left it behind.
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "refused.png"));
}

TEST_F(WaysInCommandTest, BrowsingTheDemoShopToAnARLinkPlacesTheArtwork) {
  if (const auto display = Platform::Desktop::EnsureGtk(); !display)
    GTEST_SKIP() << "browse needs a display: " << display.error();
  const auto shot = folder.Path() / "page.png";
  // The link text clicked is the 70 by 100 cm offer, the same size as in the link opened next, so
  // the two reports can agree.
  const Outcome browsed =
      RunPelmora(Command({"browse", "--click", "Bekijk op je muur (70 \u00d7 100 cm)", "--snapshot", shot.string()}));
  const Outcome opened = RunPelmora(Command({"open", kLink}));
  ASSERT_EQ(browsed.status, 0) << browsed.err << browsed.out;
  // Only the start of the address is compared, as the port follows it. The page lines are then
  // taken out before the reports are compared.
  EXPECT_TRUE(browsed.out.starts_with("page: http://127.0.0.1:")) << browsed.out;
  EXPECT_EQ(Without(browsed.out, "page: "), opened.out);
  EXPECT_TRUE(std::filesystem::exists(shot));
}

TEST_F(WaysInCommandTest, BrowsingWithoutADisplaySaysSoInOneLine) {
  // env removes both display variables from the child's environment. Command() does not fit here,
  // since it would put the binary in front of env.
  const Outcome o = RunPelmora({"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", PELMORA_BINARY, "browse"});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "pelmora: browse needs a display: no display (set DISPLAY, or run it under xvfb-run -a)\n");
  EXPECT_EQ(o.out, "");
}

}  // namespace
}  // namespace Pelmora::Testing

namespace Pelmora::Testing {
namespace {

// The catalogue page prints each artwork's code beside its AR link, and the code holds that link.
TEST(DemoShopQRCodeTest, EachAROfferCarriesAPrintableCodeOfItsLink) {
  if (!Platform::Desktop::EnsureGStreamer()) GTEST_SKIP() << "no GStreamer";
  Demo::DemoShop shop;
  ASSERT_TRUE(shop.Start()) << shop.Error();
  // The port is asked for only after the shop has started successfully.
  httplib::Client client("127.0.0.1", shop.Port());
  const auto page = client.Get("/");
  ASSERT_TRUE(page);
  TempFolder folder;
  for (const auto& artwork : shop.Catalogue().artworks) {
    const std::string path = "/qr/" + std::to_string(artwork.id) + ".png";
    EXPECT_NE(page->body.find("<img class=\"qr\" src=\"" + path + "\""), std::string::npos) << path;
    const auto code = client.Get(path.c_str());
    ASSERT_TRUE(code);
    ASSERT_EQ(code->status, 200) << path;
    EXPECT_EQ(code->get_header_value("Content-Type"), "image/png");
    const auto file = folder.Path() / "code.png";
    // The file is overwritten for each artwork. The temporary stream closes at the end of this
    // statement, before the camera opens the file.
    std::ofstream(file, std::ios::binary) << code->body;
    Platform::Desktop::GstCamera camera(Platform::CameraOptions::Files({file.string()}, Platform::PixelFormat::Grey));
    camera.Start();
    const auto frames = TakeAllFrames(camera);
    ASSERT_EQ(frames.size(), 1u);
    const auto text = Platform::Desktop::ZXingQRDecoder::Decode(frames[0]);
    ASSERT_TRUE(text) << path;
    std::string href = "href=\"" + *text;
    // The page's HTML writes an ampersand as an entity, so the decoded link is escaped the same
    // way before it is looked up. The search resumes one past each hit, because the replacement
    // itself starts with an ampersand and would otherwise be found again without end.
    for (auto amp = href.find('&'); amp != std::string::npos; amp = href.find('&', amp + 1))
      href.replace(amp, 1, "&amp;");
    EXPECT_NE(page->body.find(href), std::string::npos) << *text;
  }
  // An id the shop does not have must be answered with 404, not with a code.
  EXPECT_EQ(client.Get("/qr/999999.png")->status, 404);
}

}  // namespace
}  // namespace Pelmora::Testing
