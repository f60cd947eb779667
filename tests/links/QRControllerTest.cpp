#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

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

// A decoder whose camera sees what the test puts in front of it, read once a frame as the real
// one reads its camera's pictures.
struct ScriptedDecoder final : Platform::QRDecoder {
  explicit ScriptedDecoder(Platform::Engine& engine)
      : frames(engine.OnBeforeFrame.Subscribe([this] {
          if (running && !found && inView) {
            found = true;
            OnScanFinished.Raise(*inView);
          }
        })) {}
  void Start() override { running = true; }
  void Stop() override { running = false; }
  void Reset() override { found = false; }
  bool Running() const override { return running; }

  std::optional<std::string> inView;
  bool running = false, found = false;
  Platform::ScopedConnection frames;
};

struct QRControllerTest : Testing::AppTest {
  QRControllerTest() {
    // Its objects are made in the QR screen's order: the decoder before the controller, so it
    // is also destroyed first when the scene goes.
    engine.Catalogue().Add("Scan", [this](Platform::Scene& scene) {
      auto& app = Testing::BuildAppScene(scene, {true, [](AppController& c) { c.contentScene = "Content"; }});
      auto& links = scene.CreateRoot("Links").AddComponent<LinkController>();
      links.appController = &app;
      Platform::QRDecodeController* decodeController = nullptr;
      if (withDecoder) {
        auto& decoderObject = scene.CreateRoot("Decoder");
        decoderObject.SetActive(false);
        decodeController = &decoderObject.AddComponent<Platform::QRDecodeController>();
      }
      auto& qr = scene.CreateRoot("QR").AddComponent<QRController>();
      qr.qrDecodeController = decodeController;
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

// The decoder reads a code in every picture while it is in view; the screen handles it once,
// and again only after it has been out of view for a second.
TEST_F(QRControllerTest, ACodeIsHandledOnceWhileInViewAndAgainOnlyAfterASecondOutOfIt) {
  auto scripted = std::make_shared<ScriptedDecoder>(engine);
  engine.GetServices().qr = scripted;
  struct Stretch {
    std::optional<std::string> code;  // none: nothing in view
    int frames;                       // at 60 a second
  };
  struct Case {
    const char* what;
    std::vector<Stretch> view;
    std::vector<std::string> handled;
  };
  const std::string bad = "https://ar.shop.example/?height=100";
  const Case cases[] = {
      {"plain text for three seconds", {{"Zomer aan de Dijk", 180}}, {"Zomer aan de Dijk"}},
      {"a link without an id for three seconds", {{bad, 180}}, {bad}},
      {"out of view for half a second", {{"A", 60}, {{}, 30}, {"A", 60}}, {"A"}},
      {"out of view for more than a second", {{"A", 60}, {{}, 70}, {"A", 60}}, {"A", "A"}},
      {"another code in between", {{"A", 30}, {"B", 30}, {"A", 30}}, {"A", "B", "A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scripted->inView.reset();
    ResetProcessState();
    log.Clear();
    texts.clear();
    engine.LoadScene("Scan");
    engine.RunFrames(40);  // scanning has started
    for (const Stretch& stretch : c.view) {
      scripted->inView = stretch.code;
      engine.RunFrames(stretch.frames);
    }
    EXPECT_EQ(texts, c.handled);
    int scannedLines = 0;
    for (const auto& line : log.Texts()) scannedLines += line.starts_with("QR Scanned: ");
    EXPECT_EQ(scannedLines, static_cast<int>(c.handled.size()));
    EXPECT_EQ(engine.CurrentSceneName(), "Scan");
  }
  // The link without an id showed its message once; dismissed, it stays away while the code
  // stays in view.
  scripted->inView.reset();
  ResetProcessState();
  log.Clear();
  engine.LoadScene("Scan");
  engine.RunFrames(40);
  scripted->inView = bad;
  engine.RunFrames(10);
  ASSERT_TRUE(Testing::PanelShown(engine, MessagePanelNames::kError));
  Testing::Panel(engine, MessagePanelNames::kError)->SetActive(false);
  engine.RunFrames(170);
  EXPECT_FALSE(Testing::PanelShown(engine, MessagePanelNames::kError));
  const auto errors = log.Texts(Platform::LogLevel::Error);
  EXPECT_EQ(std::count(errors.begin(), errors.end(), "Missing id-parameter in query string. Cannot handle url."), 1);
}

TEST_F(QRControllerTest, BackFromTheArtworkACodeOpenedStaysOnTheScreenUntilTheCodeLeftTheViewForASecond) {
  auto scripted = std::make_shared<ScriptedDecoder>(engine);
  engine.GetServices().qr = scripted;
  engine.LoadScene("Scan");
  scripted->inView = kLink;
  ASSERT_TRUE(Testing::RunFramesUntil(engine, [&] { return engine.CurrentSceneName() == "Content"; }));
  texts.clear();

  // The artwork is looked at for a while, and the code is still in front of the camera.
  engine.RunFrames(300);
  engine.CurrentScene()->FindComponent<AppController>()->Back();
  engine.Step();
  ASSERT_EQ(engine.CurrentSceneName(), "Scan");
  engine.RunFrames(240);
  EXPECT_EQ(engine.CurrentSceneName(), "Scan");
  EXPECT_TRUE(scripted->Running());
  EXPECT_EQ(texts, std::vector<std::string>{});

  // Away for more than a second, and shown again: it opens the artwork again.
  scripted->inView.reset();
  engine.RunFrames(70);
  scripted->inView = kLink;
  ASSERT_TRUE(Testing::RunFramesUntil(engine, [&] { return engine.CurrentSceneName() == "Content"; }));
  EXPECT_EQ(texts, std::vector<std::string>{kLink});

  // Back, and away from the QR screen by another way than its code: coming to it later, the
  // code in view opens the artwork at once.
  texts.clear();
  engine.CurrentScene()->FindComponent<AppController>()->Back();
  engine.RunFrames(60);
  ASSERT_EQ(engine.CurrentSceneName(), "Scan");
  engine.LoadScene("Content");
  engine.RunFrames(60);
  engine.LoadScene("Scan");
  engine.Step();
  ASSERT_EQ(engine.CurrentSceneName(), "Scan");
  ASSERT_TRUE(Testing::RunFramesUntil(engine, [&] { return engine.CurrentSceneName() == "Content"; }));
  EXPECT_EQ(texts, std::vector<std::string>{kLink});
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
