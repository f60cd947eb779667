#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ar/ARController.h"
#include "links/QRController.h"
#include "platform/desktop/gstreamer/GstCamera.h"
#include "platform/desktop/zxing/ZXingQRDecoder.h"
#include "support/QRPictures.h"
#include "support/RealTime.h"
#include "support/TempFolder.h"

namespace Pelmora {
namespace {

constexpr const char* kLink = "https://ar.shop.example/?id=1201&height=100&width=70";

struct QRControllerTest : Testing::AppTest {
  QRControllerTest() {
    engine.Catalogue().Add("Scan", [this](Platform::Scene& scene) {
      auto& app = Testing::BuildAppScene(scene, {true, [](AppController& c) { c.contentScene = "Content"; }});
      auto& links = scene.CreateRoot("Links").AddComponent<LinkController>();
      links.appController = &app;
      auto& qr = scene.CreateRoot("QR").AddComponent<QRController>();
      if (withDecoder) {
        auto& decoderObject = scene.CreateRoot("Decoder");
        decoderObject.SetActive(false);
        qr.qrDecodeController = &decoderObject.AddComponent<Platform::QRDecodeController>();
      }
      qr.linkController = &links;
      scanned = qr.OnQRScanned.Subscribe([this](const std::string& text) { texts.push_back(text); });
    });
    engine.Catalogue().Add("Content", [](Platform::Scene& scene) { Testing::BuildAppScene(scene); });
  }

  // The QR screen's camera sees these codes in turn (made by qrencode).
  void SeeCodes(const std::vector<std::string>& codes) {
    std::vector<std::string> files;
    for (std::size_t i = 0; i < codes.size(); ++i) {
      files.push_back((folder.Path() / ("code" + std::to_string(i) + ".png")).string());
      if (!Testing::QrencodePng(codes[i], files.back())) GTEST_SKIP() << "qrencode is needed";
    }
    camera = std::make_shared<Platform::Desktop::GstCamera>(
        Platform::CameraOptions::Files(files, Platform::PixelFormat::Grey));
    decoder = std::make_shared<Platform::Desktop::ZXingQRDecoder>(camera, engine.OnBeforeFrame, engine.Queue());
    engine.GetServices().qr = decoder;
  }

  Testing::TempFolder folder;
  bool withDecoder = true;
  std::shared_ptr<Platform::Desktop::GstCamera> camera;
  std::shared_ptr<Platform::Desktop::ZXingQRDecoder> decoder;
  Platform::ScopedConnection scanned;
  std::vector<std::string> texts;
};

TEST_F(QRControllerTest, ScansOnPastTextAndBadLinksUntilAContentLinkOpensTheArtwork) {
  if (!Platform::Desktop::EnsureGStreamer()) GTEST_SKIP() << "no GStreamer";
  SeeCodes({"Zomer aan de Dijk", "https://ar.shop.example/?height=100", kLink});
  if (IsSkipped()) return;
  engine.LoadScene("Scan");
  engine.RunFrames(20);  // a third of a second: not started yet
  EXPECT_FALSE(decoder->Running());
  EXPECT_FALSE(engine.CurrentScene()->FindRoot("Decoder")->ActiveSelf());

  ASSERT_TRUE(Testing::RunFramesUntil(engine, [&] { return engine.CurrentSceneName() == "Content"; }))
      << camera->Error();
  EXPECT_EQ(texts, (std::vector<std::string>{"Zomer aan de Dijk", "https://ar.shop.example/?height=100", kLink}));
  EXPECT_EQ(ARController::loadID, "1201");
  EXPECT_EQ(ARController::loadDimensions, (Platform::Vector3{0.7f, 1.0f, 0}));
  EXPECT_TRUE(log.Contains("Starting QR Scanner"));
  EXPECT_TRUE(log.Contains("QR Scanned: Zomer aan de Dijk"));
  EXPECT_TRUE(log.Contains("Missing id-parameter in query string. Cannot handle url."));
  const auto lines = log.Texts();
  const auto disable = std::find(lines.begin(), lines.end(), "Disable");
  ASSERT_NE(disable, lines.end()) << "leaving the scene disables the scanner";
  ASSERT_NE(disable + 1, lines.end());
  EXPECT_EQ(*(disable + 1), "Stopping QR Scanner");
  EXPECT_FALSE(decoder->Running()) << "the camera is closed with the screen";
}

TEST_F(QRControllerTest, TheSameCodeAfterTheResetIsHandledAgain) {
  if (!Platform::Desktop::EnsureGStreamer()) GTEST_SKIP() << "no GStreamer";
  SeeCodes({"plain words", "plain words"});
  if (IsSkipped()) return;
  engine.LoadScene("Scan");
  ASSERT_TRUE(Testing::RunFramesUntil(engine, [&] { return texts.size() == 2; }));
  EXPECT_EQ(texts, (std::vector<std::string>{"plain words", "plain words"}));
  EXPECT_EQ(engine.CurrentSceneName(), "Scan");
  EXPECT_TRUE(decoder->Running());
}

TEST_F(QRControllerTest, WithoutADecoderStartingAndStoppingDoNothing) {
  withDecoder = false;
  engine.LoadScene("Scan");
  engine.RunFrames(60);
  engine.CurrentScene()->FindRoot("QR")->SetActive(false);
  EXPECT_FALSE(log.Contains("Starting QR Scanner"));
  EXPECT_TRUE(log.Contains("Disable"));
  EXPECT_FALSE(log.Contains("Stopping QR Scanner"));
}

}  // namespace
}  // namespace Pelmora
