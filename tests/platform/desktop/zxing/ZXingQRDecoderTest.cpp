/*
 * Checks reading and writing QR codes, first on single pictures and then on a running decoder.
 * Single pictures pass through a GStreamer camera that plays files, and the one frame it gives is
 * decoded directly. The running decoder takes frames from such a camera in the engine's
 * before-frame hook and reports through the engine's queue, so results arrive only while frames
 * run. After a result it takes no more frames until Reset, and the tests count results, frames and
 * files to show it.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/desktop/gstreamer/GstCamera.h"
#include "platform/desktop/zxing/QRCodeWriter.h"
#include "platform/desktop/zxing/ZXingQRDecoder.h"
#include "platform/scene/Engine.h"
#include "support/QRPictures.h"
#include "support/RealData.h"
#include "support/RealTime.h"
#include "support/TempFolder.h"
#include "support/VideoFile.h"

namespace Pelmora::Platform::Desktop {
namespace {

constexpr const char* kLink = "https://ar.shop.example/?id=1201&height=100&width=70";

// Reads a picture by the same route as camera input, as a grey frame, so the file reading and the
// conversion are tested along with the decoder.
std::optional<std::string> DecodeFile(const std::filesystem::path& file) {
  GstCamera camera(CameraOptions::Files({file.string()}, PixelFormat::Grey));
  camera.Start();
  const auto frames = Testing::TakeAllFrames(camera);
  // A file that cannot be read gives the same empty answer as a picture without a code. Tests that
  // expect nullopt therefore check first that the file exists.
  if (frames.size() != 1) return std::nullopt;
  return ZXingQRDecoder::Decode(frames[0]);
}

class ZXingQRDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto started = EnsureGStreamer(); !started) GTEST_SKIP() << started.error();
  }

  // A QR picture from qrencode; skips the test without it.
  std::filesystem::path Code(const std::string& text, const std::string& name) {
    const auto file = folder.Path() / name;
    if (!Testing::QrencodePng(text, file)) ADD_FAILURE() << "qrencode is needed (scripts/install-deps installs it)";
    return file;
  }

  // The decoder on a camera that sees `files` in turn, collecting what it finds.
  void Open(std::vector<std::string> files) {
    // The camera is shared: the decoder runs it, while the test keeps its own pointer to look at
    // its state, error and file index.
    camera = std::make_shared<GstCamera>(CameraOptions::Files(std::move(files), PixelFormat::Grey));
    // The hook is where frames are taken, the queue is how a result comes back to the engine's
    // thread of work; a result is thus not seen before the queue delivers it.
    decoder = std::make_unique<ZXingQRDecoder>(camera, engine.OnBeforeFrame, engine.Queue());
    scans = decoder->OnScanFinished.Subscribe([this](const std::string& text) { found.push_back(text); });
  }

  Testing::TempFolder folder;
  Engine engine;
  std::shared_ptr<GstCamera> camera;
  std::unique_ptr<ZXingQRDecoder> decoder;
  ScopedConnection scans;
  std::vector<std::string> found;
};

TEST_F(ZXingQRDecoderTest, ReadsCodesOfAnotherEncoderAndPrintsCodesItReadsBack) {
  EXPECT_EQ(DecodeFile(Code(kLink, "link.png")), kLink);
  // The accented letters check that text outside ASCII comes back byte for byte.
  EXPECT_EQ(DecodeFile(Code("Zomer aan de Dijk, één", "text.png")), "Zomer aan de Dijk, één");

  const auto printed = folder.Path() / "printed.png";
  const auto written = WriteQRCodePng(kLink, printed);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(DecodeFile(printed), kLink);
  // In byte mode, which lower-case letters need, the largest QR code holds 2953 bytes, so 8000 is
  // far beyond it.
  const auto tooLong = QRCodePng(std::string(8000, 'x'));
  EXPECT_FALSE(tooLong) << "more than any QR code holds";
  // EXPECT_FALSE lets the test go on after a failure, so the error is read only when there is one.
  if (!tooLong) {
    EXPECT_EQ(tooLong.error(), "the text is too long for a QR code");
  }
  // The parent folder does not exist, and the failure must come back as an error value.
  const auto unwritable = WriteQRCodePng(kLink, folder.Path() / "no-such-folder" / "code.png");
  EXPECT_FALSE(unwritable);
  if (!unwritable) {
    EXPECT_TRUE(unwritable.error().starts_with("cannot write ")) << unwritable.error();
  }

  CameraFrame blank{64, 64, PixelFormat::Grey, std::vector<std::uint8_t>(64 * 64, 255)};
  EXPECT_EQ(ZXingQRDecoder::Decode(blank), std::nullopt);
  // The frame claims 64 by 64 grey pixels, which takes 4096 bytes, but brings none: the size has
  // to be checked before pixels are read.
  EXPECT_EQ(ZXingQRDecoder::Decode(CameraFrame{64, 64, PixelFormat::Grey, {}}), std::nullopt) << "short buffer";
}

TEST_F(ZXingQRDecoderTest, PhotographedCodesReadAsTheirTexts) {
  const auto real = Testing::RealDataFolder();
  if (!real || !std::filesystem::exists(*real / "qr")) GTEST_SKIP() << "no photographed QR codes available";
  // The samples that three decoders read, and two blurred ones that none reads.
  for (const std::string name : {"zxing_qrcode-1_1", "zxing_qrcode-2_28", "zxing_qrcode-2_34", "zxing_qrcode-3_01",
                                 "zxing_qrcode-3_18", "zxing_qrcode-4_15", "zxing_qrcode-5_01", "zxing_qrcode-6_6"}) {
    const auto picture = *real / "qr" / (name + ".png");
    // A sample missing from the folder is passed over, so a partial set of pictures still gives a
    // valid run.
    if (!std::filesystem::exists(picture)) continue;
    const auto expected = Testing::ReadRealData("qr/" + name + ".txt");
    EXPECT_EQ(DecodeFile(picture), expected) << name;
  }
  for (const std::string name : {"zxing_qrcode-4_31", "zxing_qrcode-4_41"}) {
    const auto picture = *real / "qr" / (name + ".png");
    if (!std::filesystem::exists(picture)) continue;
    // An unreadable code must give nothing at all; a wrong text would be worse than no result.
    EXPECT_EQ(DecodeFile(picture), std::nullopt) << name;
  }
}

TEST_F(ZXingQRDecoderTest, OneResultPerCodeThenNothingUntilReset) {
  Open({Code("just some words", "text.png").string(), Code(kLink, "link.png").string()});
  decoder->Start();
  ASSERT_TRUE(Testing::RunFramesUntil(engine, [&] { return !found.empty(); })) << camera->Error();
  EXPECT_EQ(found, std::vector<std::string>{"just some words"});

  // Nothing more is taken from the camera while the result stands: the second file waits.
  engine.RunFrames(50);
  EXPECT_EQ(found.size(), 1u);
  // Index 0 is the first file: had the decoder gone on taking frames, the camera would have moved
  // on to the second.
  EXPECT_EQ(camera->FileIndex(), 0u);

  decoder->Reset();
  ASSERT_TRUE(Testing::RunFramesUntil(engine, [&] { return found.size() == 2; }));
  EXPECT_EQ(found[1], kLink);
  decoder->Reset();
  // Running to the end of the files shows that no picture is reported twice, even after the second
  // reset.
  ASSERT_TRUE(Testing::RunFramesUntil(engine, [&] { return camera->State() == CameraState::Ended; }));
  EXPECT_EQ(found.size(), 2u);
}

TEST_F(ZXingQRDecoderTest, AVideoIsReadWhereTheCodeAppearsAndAgainAfterTheReset) {
  const auto code = Testing::ReadPicture(Code(kLink, "link.png"));
  ASSERT_TRUE(code);
  std::vector<Texture> clip;
  // Frames 0 to 7 show no code and frames 8 to 19 do; the null pointer asks for the view without
  // one.
  for (int i = 0; i < 20; ++i) clip.push_back(Testing::CameraView(320, 240, i < 8 ? nullptr : &*code));
  const auto video = folder.Path() / "clip.avi";
  ASSERT_TRUE(Testing::WriteVideo(video, clip));

  Open({video.string()});
  decoder->Start();
  ASSERT_TRUE(Testing::RunFramesUntil(engine, [&] { return !found.empty(); }));
  EXPECT_EQ(found, std::vector<std::string>{kLink});
  // Eight empty frames and then the first with the code make 9, so no frame was skipped on the
  // way.
  EXPECT_EQ(decoder->FramesDecoded(), 9u) << "every frame without the code was read first";

  decoder->Reset();
  ASSERT_TRUE(Testing::RunFramesUntil(engine, [&] { return found.size() == 2; }));
  EXPECT_EQ(found[1], kLink) << "the same code, still in view, is handled again";
  // The reset leads to just one more frame, the tenth, which still shows the code; the count
  // carries on across a reset.
  EXPECT_EQ(decoder->FramesDecoded(), 10u);
}

TEST_F(ZXingQRDecoderTest, AResultOnItsWayWhenStoppedIsDropped) {
  Open({Code(kLink, "link.png").string()});
  // Stopped in the very frame hook that hands the frame over, so the result is surely still on
  // its way (the decoder's own hook runs first: it subscribed first).
  auto stopper = engine.OnBeforeFrame.Subscribe([&] {
    // The count is already 1 when the frame is handed over, before its result is delivered. The
    // Running check keeps the hook from stopping twice.
    if (decoder->FramesDecoded() == 1 && decoder->Running()) decoder->Stop();
  });
  decoder->Start();
  ASSERT_TRUE(Testing::RunFramesUntil(engine, [&] { return decoder->FramesDecoded() == 1; }));
  // Left connected, the hook could stop the second run as well.
  stopper.Disconnect();
  // Idle means the work under way is over, so an empty `found` now shows that the result was
  // dropped and is not merely late.
  ASSERT_TRUE(Testing::RunFramesUntil(engine, [&] { return decoder->Idle(); }));
  EXPECT_TRUE(found.empty());
  EXPECT_EQ(camera->State(), CameraState::Idle);

  decoder->Start();
  ASSERT_TRUE(Testing::RunFramesUntil(engine, [&] { return !found.empty(); }));
  // Exactly one entry: the new run reads the file again, and the result dropped earlier does not
  // turn up after all.
  EXPECT_EQ(found, std::vector<std::string>{kLink});
}

}  // namespace
}  // namespace Pelmora::Platform::Desktop
