/*
 * Sends pictures and models through a sandbox that has helper processes read them, and compares
 * the outcome with what the same input gives when it is read in this process. The fixture builds a
 * sandbox for each test from options with the test hooks on; tests that need another limit or
 * number of helpers build their own. A request's result has two layers: the outer one is empty
 * when the sandbox did not start, the inner one holds the answer or its error. Tests that go
 * through the free decoding functions or the HTTP client install the sandbox first and install
 * null at the end, because the installed one is shared by the whole process.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>

#include "platform/core/MainThreadQueue.h"
#include "platform/desktop/Modules.h"
#include "platform/desktop/assimp/AssimpModelImporter.h"
#include "platform/desktop/curl/CurlHttpClient.h"
#include "platform/desktop/sandbox/ParserSandbox.h"
#include "platform/desktop/sandbox/SandboxWire.h"
#include "support/FbxFiles.h"
#include "support/Loopback.h"
#include "support/PictureFiles.h"
#include "support/TempFolder.h"

namespace Pelmora::Platform::Desktop {
namespace {

using namespace Pelmora::Testing;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

Bytes AsBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A helper that is not found leaves the path empty instead of throwing, which SetUp turns into a
// failure that says so. The time limit and the number of helpers keep their defaults; tests that
// depend on them set them on the returned copy before they build a sandbox.
ParserSandbox::Options HookedOptions() {
  ParserSandbox::Options options;
  options.helper = FindBesideModules(ParserSandbox::kHelperName).value_or("");
  options.testHooks = true;
  return options;
}

// A JPEG whose header runs on past the first 256 KiB: five full APP15 segments before the rest.
Bytes WithLongHeader(const Bytes& jpeg) {
  // The first two bytes are the marker that opens a JPEG and have to stay in front; the segments
  // go between it and everything else.
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  for (int i = 0; i < 5; ++i) {
    // The length 0xFFFF counts its own two bytes but not the marker's, so 65533 filler bytes
    // follow. Each segment takes 65537 bytes in the file and the five together 327685, which is
    // past 262144.
    out.insert(out.end(), {0xFF, 0xEF, 0xFF, 0xFF});
    out.insert(out.end(), 0xFFFF - 2, 0x20);
  }
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// Ended, every thread of it, and waiting to be reaped (it is left for the sandbox to reap).
bool Ended(int pid) {
  // With WNOHANG, waitid also returns 0 when the child is still running, and then si_pid stays
  // zero. Clearing info first and comparing si_pid is what tells the two apart. A process already
  // reaped makes the call fail and counts as not ended.
  siginfo_t info{};
  return waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

class ParserSandboxTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so a missing helper is reported as such
  // and not as a sandbox that did not start.
  void SetUp() override { ASSERT_FALSE(HookedOptions().helper.empty()) << "the helper is not built"; }

  // Shared because Install takes it that way, and replaceable: a test that needs other options
  // assigns a new one before its first request.
  std::shared_ptr<ParserSandbox> sandbox = std::make_shared<ParserSandbox>(HookedOptions());
};

// Decodes each input on both sides and takes the in-process result as the expected one, for
// failures as well: the error text has to match word for word.
TEST_F(ParserSandboxTest, PicturesComeBackAsTheyDecodeInProcessInMemoryTheHelperWrote) {
  struct Case {
    const char* name;
    Bytes bytes;
    TextureDecodeOptions options{};
  };
  const Bytes small = EncodeJpeg(Quadrants(64, 48));
  // The list mixes formats, reductions and refusals. The pixel limit case has 200 x 100 = 20,000
  // pixels against a limit of 10,000, so it is refused although the file itself is sound.
  const Case cases[] = {
      {"jpeg", small},
      {"png", EncodePng(Quadrants(64, 48))},
      {"gif", QuadrantsGif(64, 48)},
      {"jpeg decoded at a quarter", EncodeJpeg(Quadrants(3000, 1000)), {.maxSide = 1024}},
      {"png reduced by the filter", EncodePng(Quadrants(2000, 500)), {.maxSide = 1024}},
      {"no picture", AsBytes("<html>not found</html>")},
      {"empty", {}},
      {"over the pixel limit", EncodePng(Quadrants(200, 100)), {.maxSourcePixels = 10'000}},
      {"jpeg cut short in its header", Bytes(small.begin(), small.begin() + 40)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto here = DecodeTextureInProcess(c.bytes, c.options);
    const auto there = sandbox->Texture(c.bytes, c.options);
    ASSERT_TRUE(there) << "the sandbox did not start";
    // Both sides have to agree on success before either value is opened; the branch below then
    // needs to look at one of them only.
    ASSERT_EQ(bool(*there), bool(here));
    if (!here) {
      EXPECT_EQ(there->error(), here.error());
      continue;
    }
    EXPECT_EQ((**there)->width, (*here)->width);
    EXPECT_EQ((**there)->height, (*here)->height);
    EXPECT_TRUE((**there)->rgba == (*here)->rgba);
    EXPECT_TRUE((**there)->rgba.IsLent()) << "copied out of the helper's memory";
  }
}

// A texture's memory goes to the next picture once the texture is gone: it must come clean, or
// a GIF's transparent pixels would show the picture before.
TEST_F(ParserSandboxTest, MemoryLentAgainHoldsNothingOfThePictureBefore) {
  // The texture dies when the lambda returns, which frees its memory for the next picture. What is
  // kept is the bare address, to be compared and not read through.
  const auto* first = [&] {
    const auto opaque = sandbox->Texture(EncodePng(Quadrants(64, 48)), {});
    return (**opaque)->rgba.data();
  }();
  // One colour index for each of the 3072 pixels. The first 1536, rows 0 to 23, become index 0,
  // which is also the transparent index given to EncodeGif; the rest stay at 1, the second colour
  // of the palette.
  std::vector<std::uint8_t> indices(64 * 48, 1);
  std::fill(indices.begin(), indices.begin() + 64 * 24, 0);  // the top half transparent
  const auto gif = sandbox->Texture(EncodeGif(64, 48, {kTopLeft, kTopRight}, indices, 0), {});
  ASSERT_TRUE(gif && *gif);
  // Without this the check for zeros below would prove nothing, since memory that was never used
  // could hold zeros anyway.
  EXPECT_EQ((**gif)->rgba.data(), first) << "the memory was not lent again";
  // Row 10 lies in the transparent half and must be zero in all four channels; row 40 lies in the
  // other half and shows the palette's second colour.
  EXPECT_EQ(PixelAt(***gif, 10, 10), (Testing::Rgba{0, 0, 0, 0}));
  EXPECT_EQ(PixelAt(***gif, 10, 40), kTopRight);
}

// A picture that lies in a file (as the HTTP cache keeps it, after its entry's head) is read by
// the helper from the file, wherever in it the picture begins.
TEST_F(ParserSandboxTest, APictureInAFileIsReadThereFromWhereItBegins) {
  TempFolder folder;
  const Bytes picture = EncodeJpeg(Quadrants(64, 48));
  const auto here = DecodeTextureInProcess(picture);
  ASSERT_TRUE(here);
  // The start of the file, a place inside the first 4096 bytes, exactly 4096, and 9000, which is
  // 808 bytes past the second multiple of 4096: the picture may begin on such a boundary or
  // between two.
  for (const std::size_t offset : {std::size_t(0), std::size_t(301), std::size_t(4096), std::size_t(9000)}) {
    SCOPED_TRACE(offset);
    Bytes file(offset, 'h');
    file.insert(file.end(), picture.begin(), picture.end());
    file.insert(file.end(), 100, 'x');  // whatever follows is not read
    const auto path = folder.Path() / ("entry-" + std::to_string(offset));
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is opened for reading below.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
    const Sandbox::Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd);
    // The span leaves out the filler before the picture and the bytes after it, so its size is
    // what says where the picture ends in the file.
    const std::span<const std::uint8_t> bytes(file.data() + offset, picture.size());
    const auto there = sandbox->Texture(PictureBytes{bytes, fd.Get(), offset}, {});
    ASSERT_TRUE(there && *there) << (there ? there->error() : "the sandbox did not start");
    EXPECT_TRUE((**there)->rgba == (*here)->rgba);
  }
}

TEST_F(ParserSandboxTest, TheJpegPreviewAndItsSizeComeFromTheHelperEvenPastALongHeader) {
  // The preview functions called below take no sandbox; they reach the helper through the
  // installed one.
  ParserSandbox::Install(sandbox);
  const Bytes large = EncodeJpeg(Quadrants(2400, 1600), 80);
  // The added segments change nothing in the picture, so both inputs must give the same size and
  // the same preview pixels.
  for (const Bytes& bytes : {large, WithLongHeader(large)}) {
    const auto size = JpegPreviewSize(bytes);
    ASSERT_TRUE(size);
    EXPECT_EQ(*size, JpegPreviewSizeInProcess(bytes));
    EXPECT_EQ(*size, (PixelSize{2400, 1600}));
    const auto preview = DecodeJpegPreview(bytes);
    ASSERT_TRUE(preview) << preview.error();
    EXPECT_TRUE((*preview)->rgba.IsLent());
    EXPECT_TRUE((*preview)->rgba == (*DecodeJpegPreviewInProcess(bytes))->rgba);
  }
  // A JPEG of 640 x 480 gets no preview size, so an empty result is a regular answer here and not
  // a failure of the helper.
  EXPECT_FALSE(JpegPreviewSize(EncodeJpeg(Quadrants(640, 480))));
  ParserSandbox::Install(nullptr);
}

TEST_F(ParserSandboxTest, AModelComesBackAsAssimpReadsItInProcess) {
  // OBJ numbers vertices from 1 across the whole file, so the second object's face uses 5, 6 and
  // 7, after the four of the first.
  const std::string cube =
      "o Cube\nv -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nf 1 2 3 4\no Tri\nv 0 0 5\nv 1 0 5\nv 0 1 5\nf 5 6 7\n";
  FbxScene chain = FbxScene::Chain(20);
  chain.pivotedModels = 10;
  // The last two texts hold no model. Whatever the in-process reader makes of an input, a model or
  // an error, is what the sandbox has to return.
  const std::pair<std::string, std::string> models[] = {
      {cube, "obj"}, {AsciiFbx(chain), "fbx"}, {"this is not a model\n", "obj"}, {"", "fbx"}};
  for (const auto& [bytes, extension] : models) {
    SCOPED_TRACE(extension + ": " + bytes.substr(0, 20));
    const auto here = AssimpModelImporter::ReadInProcess(bytes, extension);
    const auto there = sandbox->Model(bytes, extension);
    ASSERT_TRUE(there);
    ASSERT_EQ(bool(*there), bool(here));
    if (!here) {
      EXPECT_EQ(there->error(), here.error());
      continue;
    }
    // The counts are asserted, not merely expected, because the loops below index both sides by
    // one count and would run past the end of a shorter list.
    ASSERT_EQ((*there)->parts.size(), here->parts.size());
    for (std::size_t i = 0; i < here->parts.size(); ++i) {
      const auto &a = (*there)->parts[i], &b = here->parts[i];
      EXPECT_EQ(a.name, b.name);
      EXPECT_EQ(a.parent, b.parent);
      // One component each of position, rotation and scale is compared, without a tolerance: the
      // numbers have to cross from the helper unchanged.
      EXPECT_EQ(a.position.x, b.position.x);
      EXPECT_EQ(a.rotation.w, b.rotation.w);
      EXPECT_EQ(a.scale.y, b.scale.y);
      ASSERT_EQ(a.meshes.size(), b.meshes.size());
      for (std::size_t m = 0; m < a.meshes.size(); ++m) {
        EXPECT_EQ(a.meshes[m]->name, b.meshes[m]->name);
        EXPECT_EQ(a.meshes[m]->indices, b.meshes[m]->indices);
        ASSERT_EQ(a.meshes[m]->vertices.size(), b.meshes[m]->vertices.size());
        for (std::size_t v = 0; v < a.meshes[m]->vertices.size(); ++v)
          EXPECT_EQ(a.meshes[m]->vertices[v].z, b.meshes[m]->vertices[v].z);
      }
    }
  }
}

TEST_F(ParserSandboxTest, ACrashAHangOrALieCostsOnlyItsOwnRequest) {
  auto options = HookedOptions();
  // Set before the sandbox is built. It bounds the request that hangs, and the same number appears
  // in the error expected for it below.
  options.timeLimit = 300ms;
  sandbox = std::make_shared<ParserSandbox>(options);
  const Bytes picture = EncodePng(Quadrants(32, 32));
  // These inputs make a helper abort or hang when it was started with the test hooks; to one
  // started without them they are ordinary bytes, as the next test shows.
  const Bytes crash = AsBytes(Sandbox::kTestCrashInput), hang = AsBytes(Sandbox::kTestHangInput);
  const std::string crashModel(Sandbox::kTestCrashInput);
  struct Case {
    const char* name;
    std::function<std::string()> request;  // the error it ended in
    const char* error;
  };
  const Case cases[] = {
      {"a picture that aborts its decoder", [&] { return sandbox->Texture(crash, {})->error(); },
       "The picture decoder stopped (signal 6, SIGABRT)."},
      {"a model that aborts its reader", [&] { return sandbox->Model(crashModel, "obj")->error(); },
       "The model reader stopped (signal 6, SIGABRT)."},
      {"a picture its decoder never finishes", [&] { return sandbox->Texture(hang, {})->error(); },
       "The picture decoder took longer than 300 ms and was stopped."},
      {"an answer larger than the memory that came with it", [&] { return sandbox->TestShortPixels()->error(); },
       "The picture decoder's answer is broken: the helper's answer is shorter than it says."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.request(), c.error);
    // After every failure a sound picture goes through the same sandbox, so a helper left dead,
    // stuck or out of step with its requests would show here and not in a later case.
    const auto next = sandbox->Texture(picture, {});
    ASSERT_TRUE(next && *next) << "the next picture was not decoded";
    EXPECT_TRUE(HasQuadrants(***next, 0));
  }

  // Killed while it waited: the next request goes to a new helper.
  const auto pids = sandbox->HelperPids();
  // The requests ran one after another and the model reader aborted, so the one helper left is the
  // one that decoded the last picture.
  ASSERT_EQ(pids.size(), 1u);
  ASSERT_EQ(kill(pids[0], SIGKILL), 0);
  // kill returns before the process is gone. Waiting until it has ended makes sure that the next
  // request meets a dead helper and not one that might still answer; Ended leaves the reaping to
  // the sandbox.
  for (auto until = std::chrono::steady_clock::now() + 10s;
       !Ended(pids[0]) && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(1ms);
  const auto after = sandbox->Texture(picture, {});
  ASSERT_TRUE(after && *after) << (after ? after->error() : "no sandbox");
  ASSERT_EQ(sandbox->HelperPids().size(), 1u);
  // Another pid shows that the picture was decoded by a newly started helper.
  EXPECT_NE(sandbox->HelperPids()[0], pids[0]);
}

TEST_F(ParserSandboxTest, TheHelperCanOpenNoFileAndNoSocket) {
  // This process can: the refusal is the helper's.
  const int here = open("/etc/passwd", O_RDONLY);
  ASSERT_GE(here, 0);
  close(here);
  // The helper makes the attempts itself and sends back the error number of each, in the order
  // given below.
  const auto errors = sandbox->TestTryEscape("/etc/passwd");
  ASSERT_TRUE(errors) << errors.error();
  // open, an internet socket, a local socket, stat
  EXPECT_EQ(*errors, (std::vector<int>{EPERM, EPERM, EPERM, EPERM}));

  // A helper started for the app does not take a test's requests.
  auto options = HookedOptions();
  // The hooks are a property of the sandbox's options, so this needs a second sandbox beside the
  // fixture's.
  options.testHooks = false;
  ParserSandbox plain(options);
  const auto refused = plain.TestTryEscape("/etc/passwd");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "The parser helper was asked for something it does not do.");
  // The input that aborts a hooked helper is here just a file of no known format, and is refused
  // with the usual message.
  EXPECT_EQ(plain.Texture(AsBytes(Sandbox::kTestCrashInput), {})->error(),
            "Unsupported picture format: not a JPEG, PNG or GIF file.");
}

TEST_F(ParserSandboxTest, DecodesAtOnceOnEveryThreadWithAtMostItsHelpers) {
  const Bytes picture = EncodeJpeg(Quadrants(600, 400));
  std::vector<std::thread> threads;
  std::atomic<int> decoded = 0;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      // Eight threads of four pictures each make the 32 expected below. A failed decode is merely
      // not counted, so the threads themselves assert nothing; the counter is atomic because they
      // all add to it.
      for (int n = 0; n < 4; ++n)
        if (auto texture = sandbox->Texture(picture, {}); texture && *texture && HasQuadrants(***texture, 8)) ++decoded;
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(decoded, 32);
  // HookedOptions does not set the number of helpers, so this bound of three rests on the default.
  EXPECT_LE(sandbox->HelperPids().size(), 3u);
}

// Models are read by a program of their own: with room for one helper, pictures and models in
// turns each find theirs, the idle one of the other program making room.
TEST_F(ParserSandboxTest, PicturesAndModelsTakeTurnsInTheRoomForOneHelper) {
  auto options = HookedOptions();
  options.helpers = 1;
  auto one = std::make_shared<ParserSandbox>(options);
  const Bytes picture = EncodeJpeg(Quadrants(64, 48));
  const std::string cube = "o Cube\nv -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nf 1 2 3\n";
  // Two turns give picture, model, picture, model, so the room changes hands in both directions:
  // the second picture comes when the model reader holds it.
  for (int turn = 0; turn < 2; ++turn) {
    SCOPED_TRACE(turn);
    const auto texture = one->Texture(picture, {});
    ASSERT_TRUE(texture && *texture);
    EXPECT_TRUE(HasQuadrants(***texture, 8));
    const auto model = one->Model(cube, "obj");
    ASSERT_TRUE(model && *model) << (model ? model->error() : "no sandbox");
    EXPECT_EQ((*model)->parts.size(), AssimpModelImporter::ReadInProcess(cube, "obj")->parts.size());
    EXPECT_LE(one->HelperPids().size(), 1u);
  }
}

// Uses no fixture, since it needs no built helper. The first path cannot be executed at all; the
// second starts and exits at once without ever answering.
TEST(ParserSandbox, WhereNoHelperCanStartPicturesAreDecodedInProcessAfterOneWarning) {
  const Bytes picture = EncodePng(Quadrants(32, 32));
  // Started on the first picture, or ahead of it as a host does.
  const std::pair<const char*, bool> cases[] = {{"/nonexistent/pelmora-parsers", false},
                                                {"/bin/true", false},
                                                {"/nonexistent/pelmora-parsers", true},
                                                {"/bin/true", true}};
  for (const auto& [helper, ahead] : cases) {
    SCOPED_TRACE(std::string(helper) + (ahead ? ", started ahead" : ""));
    std::vector<std::string> warnings;
    ParserSandbox::Options options;
    options.helper = helper;
    // The callback refers to the vector, which is declared before the sandbox and so is destroyed
    // after it.
    options.warn = [&](const std::string& line) { warnings.push_back(line); };
    auto sandbox = std::make_shared<ParserSandbox>(options);
    if (ahead) sandbox->Prestart();
    ParserSandbox::Install(sandbox);
    // Three pictures but one warning: a start that failed is not reported again, and the pixels
    // are this process's own, not lent.
    for (int i = 0; i < 3; ++i) {
      const auto texture = DecodeTexture(picture);
      ASSERT_TRUE(texture) << texture.error();
      EXPECT_TRUE(HasQuadrants(**texture, 0));
      EXPECT_FALSE((*texture)->rgba.IsLent());
    }
    ParserSandbox::Install(nullptr);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].starts_with("The parser sandbox cannot start (")) << warnings[0];
    EXPECT_TRUE(warnings[0].ends_with("): pictures and models are read in this process.")) << warnings[0];
  }
}

// The road a shop's picture takes: the HTTP client's decoding thread hands it to the helper, and
// a picture that brings the helper down fails its request like any bad picture.
TEST_F(ParserSandboxTest, TheHttpClientsPicturesGoThroughTheHelper) {
  LoopbackServer loopback;
  const Bytes jpeg = EncodeJpeg(Quadrants(120, 80));
  loopback.server.Get("/art.jpg", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(jpeg.begin(), jpeg.end()), "image/jpeg");
  });
  loopback.server.Get("/crash.jpg", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(Sandbox::kTestCrashInput), "image/jpeg");
  });
  loopback.Start();
  ParserSandbox::Install(sandbox);
  MainThreadQueue queue;
  CurlHttpClient http(queue);
  // Starts one request and works the queue until its response has come. The transfer is held in a
  // variable for that time, because letting go of it would drop the request.
  auto fetch = [&](const std::string& path) {
    std::optional<HttpResponse> response;
    auto transfer = http.Start({loopback.Url(path), {}, HttpRequestKind::Texture},
                               [&](HttpResponse r) { response = std::move(r); });
    // The client answers through the queue, so the response comes only if this loop drains it.
    // Waiting in steps of 50 ms lets the 20 s deadline end a fetch that gets no answer.
    for (auto until = std::chrono::steady_clock::now() + 20s; !response && std::chrono::steady_clock::now() < until;) {
      queue.WaitFor(50ms);
      queue.Drain();
    }
    return response.value_or(HttpResponse{});
  };
  // The sound picture is fetched again after the crash, to show that the client and the sandbox
  // both go on.
  for (const char* path : {"/art.jpg", "/crash.jpg", "/art.jpg"}) {
    SCOPED_TRACE(path);
    const HttpResponse response = fetch(path);
    if (std::string(path) == "/crash.jpg") {
      EXPECT_TRUE(response.networkError);
      EXPECT_EQ(response.error, "The picture decoder stopped (signal 6, SIGABRT).");
      continue;
    }
    ASSERT_TRUE(response.texture) << response.error;
    EXPECT_TRUE(response.texture->rgba.IsLent());
    EXPECT_TRUE(HasQuadrants(*response.texture, 8));
  }
  ParserSandbox::Install(nullptr);
}

// A JPEG on a slow line is decoded in the helper while it arrives: the texture is the helper's,
// a transfer that breaks off or is dropped half way fails or ends without it, and the helper
// that read it is kept for the next picture.
TEST_F(ParserSandboxTest, ASlowJpegIsDecodedInTheHelperAsItArrives) {
  LoopbackServer loopback;
  const Bytes jpeg = EncodeJpeg(Quadrants(3001, 2001));
  auto body = std::make_shared<const std::string>(jpeg.begin(), jpeg.end());
  loopback.server.Get("/slow.jpg", [&](const httplib::Request&, httplib::Response& res) {
    // Adding 1 rounds the piece up, so at most sixteen pieces carry the whole body: 1600 bytes go
    // out as fifteen pieces of 101 and one of 85.
    AnswerSlowly(res, body, "image/jpeg", body->size() / 16 + 1, 15ms);
  });
  // Half the announced body, then the connection closes.
  loopback.server.Get("/broken.jpg", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(body->size(), "image/jpeg", [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
      // The offset is what has been sent so far. With a body of 1600 bytes and pieces of 101, the
      // eighth piece brings it to 808, past 800, and returning false then ends the answer short of
      // the length announced.
      if (offset >= body->size() / 2) return false;
      std::this_thread::sleep_for(15ms);
      return sink.write(body->data() + offset, body->size() / 16 + 1);
    });
  });
  loopback.Start();
  ParserSandbox::Install(sandbox);
  MainThreadQueue queue;
  CurlHttpClient http(queue);
  // Every response of one request for `path`, until the one that ends it; `dropAfterPreview`
  // drops the transfer when the preview came.
  auto fetch = [&](const std::string& path, bool dropAfterPreview) {
    std::vector<HttpResponse> told;
    auto transfer = http.Start({loopback.Url(path), {}, HttpRequestKind::Texture, true},
                               [&](HttpResponse r) { told.push_back(std::move(r)); });
    // A preview is followed by more, so the request has ended when the latest response is not one.
    // With dropAfterPreview any response is enough, and returning from the fetch destroys the
    // transfer, which is the drop.
    const auto ended = [&] { return !told.empty() && (!told.back().preview || dropAfterPreview); };
    for (auto until = std::chrono::steady_clock::now() + 20s; !ended() && std::chrono::steady_clock::now() < until;) {
      queue.WaitFor(50ms);
      queue.Drain();
    }
    return told;
  };
  // The order matters: the last whole picture comes after a dropped and a broken transfer, so it
  // shows that neither left the helper in the middle of a picture.
  const struct Case {
    const char* name;
    const char* path;
    bool drop;
  } cases[] = {{"whole", "/slow.jpg", false},
               {"dropped after its preview", "/slow.jpg", true},
               {"broken off half way", "/broken.jpg", false},
               {"whole again", "/slow.jpg", false}};
  std::vector<int> helpers;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto told = fetch(c.path, c.drop);
    ASSERT_FALSE(told.empty());
    EXPECT_TRUE(told.front().preview);  // a slow line: the part that came shows first
    const HttpResponse& last = told.back();
    if (std::string(c.path) == "/broken.jpg") {
      EXPECT_TRUE(last.networkError) << last.error;
    } else if (!c.drop) {
      ASSERT_TRUE(last.texture) << last.error;
      EXPECT_FALSE(last.preview);
      EXPECT_EQ(last.texture->width, 3001);
      EXPECT_TRUE(last.texture->rgba.IsLent());
      EXPECT_TRUE(HasQuadrants(*last.texture, 8));
    }
    // Noted once, after the first picture, when the helper has been started; the pids are compared
    // with these at the end.
    if (helpers.empty()) helpers = sandbox->HelperPids();
  }
  EXPECT_EQ(sandbox->HelperPids(), helpers);  // none ended or replaced
  ParserSandbox::Install(nullptr);
}

}  // namespace
}  // namespace Pelmora::Platform::Desktop
