/*
 * Runs model imports end to end: a loopback server serves small model files, the curl client
 * fetches them, and the importer hands its result back through the engine's queue. Nothing arrives
 * unless the engine is stepped, so the tests step it until a result is there. Some go through a
 * ModelDownloader and look at the objects built under the target; others call the importer
 * directly to see the thread, the size or the absence of the callback.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/core/Log.h"
#include "platform/desktop/assimp/AssimpModelImporter.h"
#include "platform/desktop/curl/CurlHttpClient.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Object.h"
#include "support/FbxFiles.h"
#include "support/HostileInputRow.h"
#include "support/Loopback.h"
#include "support/TempFolder.h"

namespace Pelmora::Platform::Desktop {
namespace {

using namespace Pelmora::Testing;

// A cube of 8 corners and 6 quads, and one triangle in an object of its own.
constexpr const char* kCubeObj =
    "# two objects\n"
    "o Cube\n"
    "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
    "f 1 2 3 4\nf 5 8 7 6\nf 1 5 6 2\nf 2 6 7 3\nf 3 7 8 4\nf 5 1 4 8\n"
    "o Tri\n"
    "v 0 0 5\nv 1 0 5\nv 0 1 5\n"
    "f 9 10 11\n";

class AssimpModelImporterTest : public ::testing::Test {
 protected:
  AssimpModelImporterTest() {
    // The handler keeps only the pointer, which stays good because the bodies passed here are
    // string literals or constants that last as long as the program.
    auto serve = [](const char* body) {
      return [body](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "application/octet-stream");
      };
    };
    loopback.server.Get("/cube.obj", serve(kCubeObj));
    loopback.server.Get("/words.obj", serve("this is not a model\n"));
    loopback.server.Get("/garbage.fbx", serve("Kaydara FBX Binary  cut short"));
    loopback.server.Get("/deepest.fbx", [](const httplib::Request&, httplib::Response& res) {
      // As many models as the part limit lets carry their pivots' nodes.
      FbxScene scene = FbxScene::Chain(1024);
      // At up to 18 nodes for a pivoted model this makes 900 * 18 = 16200 nodes, and the 124 plain
      // models and Assimp's root bring it to 16325, just under the limit of 16384 parts.
      scene.pivotedModels = 900;
      res.set_content(AsciiFbx(scene), "application/octet-stream");
    });
    loopback.server.Get("/naming.obj", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(namingObj, "text/plain");
    });
    loopback.server.Get("/held.obj", [this](const httplib::Request&, httplib::Response& res) {
      // The answer is held at the gate, which keeps the request in flight until a test opens it.
      hold.Arrive();
      res.set_content(kCubeObj, "text/plain");
    });
    loopback.Start();

    // The client and the importer share the engine's queue, so stepping the engine moves both
    // along.
    auto http = std::make_shared<CurlHttpClient>(engine.Queue());
    engine.GetServices().http = http;
    engine.GetServices().models = std::make_shared<AssimpModelImporter>(engine.Queue(), http);
    engine.Catalogue().Add("S", [this](Scene& scene) { target = &scene.CreateRoot("Dynamic3DContent"); });
    engine.LoadScene("S");
  }
  // A handler still held at the gate is let go before the members are destroyed; otherwise the
  // server could not finish with it.
  ~AssimpModelImporterTest() override { hold.Open(); }

  // Adds a new downloader to the same target on every call and steps the engine until it has
  // finished, with success or failure. The caller must look at Error() to tell which.
  ModelDownloader& Download(const std::string& path, const std::string& extension) {
    auto& downloader = target->AddComponent<ModelDownloader>();
    downloader.url = loopback.Url(path);
    downloader.extension = extension;
    downloader.target = target;
    downloader.Download();
    EXPECT_TRUE(StepUntil(engine, [&] { return downloader.Finished(); })) << "import did not finish";
    return downloader;
  }

  // Members are destroyed in reverse order, so the engine and its services go before the server
  // they talk to, and the log still captures while the engine shuts down.
  LoopbackServer loopback;
  std::string namingObj;  // what /naming.obj serves
  Gate hold;
  LogCapture log;
  Engine engine;
  Object* target = nullptr;
};

TEST_F(AssimpModelImporterTest, ObjServedOverHttpIsBuiltUnderTheTarget) {
  const ModelDownloader& downloader = Download("/cube.obj", "obj");
  EXPECT_EQ(downloader.Error(), "");

  ASSERT_EQ(target->Children().size(), 1u);  // the model's root node
  const Object& root = *target->Children()[0];
  ASSERT_EQ(root.Children().size(), 2u);
  struct Expected {
    const char* name;
    // A quad becomes two triangles, so the cube has 6 * 2 * 3 = 36 indices over 8 shared corners.
    std::size_t vertices, indices;
  } expected[] = {{"Cube", 8, 36}, {"Tri", 3, 3}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.name);
    const Object* part = root.FindChild(e.name);
    ASSERT_NE(part, nullptr);
    const auto* filter = part->GetComponent<MeshFilter>();
    ASSERT_NE(filter, nullptr);
    ASSERT_TRUE(filter->mesh);
    EXPECT_EQ(filter->mesh->vertices.size(), e.vertices);
    EXPECT_EQ(filter->mesh->indices.size(), e.indices);
    // Indices count from the start of their own mesh: the triangle is written as 9 10 11 in the
    // file but must use 0 to 2 here.
    for (unsigned index : filter->mesh->indices) EXPECT_LT(index, e.vertices);
    EXPECT_NE(part->GetComponent<MeshRenderer>(), nullptr);
  }
  // Right-handed file, left-handed scene: depth is mirrored.
  EXPECT_FLOAT_EQ(root.FindChild("Tri")->GetComponent<MeshFilter>()->mesh->vertices[0].z, -5.0f);
}

TEST_F(AssimpModelImporterTest, FailedImportReportsItsErrorAndBuildsNothing) {
  struct Case {
    const char* path;
    const char* extension;
    const char* error;
  } cases[] = {
      {"/missing.obj", "obj", "HTTP/1.1 404 Not Found"},
      {"/words.obj", "obj", "Could not read the obj model"},
      {"/garbage.fbx", "fbx", "Could not read the fbx model"},
  };
  // The downloads share one target, so a part left behind by an earlier failure would also show in
  // the later checks.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const ModelDownloader& downloader = Download(c.path, c.extension);
    EXPECT_NE(downloader.Error().find(c.error), std::string::npos) << downloader.Error();
    EXPECT_TRUE(log.Contains("Could not import 3D model: " + downloader.Error()));
    EXPECT_TRUE(target->Children().empty());
  }
}

// A file of this machine named as the model's material library: read, its line would fail to
// parse and come back in the import's error, and from there reach the log.
TEST_F(AssimpModelImporterTest, FilesTheModelNamesAreNeverOpenedAndTheModelImportsWithout) {
  const Testing::TempFolder folder;
  const std::filesystem::path secret = folder.Path() / "secret.mtl";
  constexpr const char* kMarker = "pelmora-secret-marker";
  std::ofstream(secret) << "newmtl stolen\nNs " << kMarker << "\n";
  // The same file is named by its full path and relative to the working directory, as an importer
  // opening files by name could reach it either way.
  const std::string paths[] = {secret.string(),
                               std::filesystem::relative(secret, std::filesystem::current_path()).string()};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    // The server's handler reads this string on another thread, so it changes only between
    // downloads.
    namingObj = "mtllib " + path + "\nusemtl stolen\n" + kCubeObj;
    const ModelDownloader& downloader = Download("/naming.obj", "obj");
    EXPECT_EQ(downloader.Error(), "");
    EXPECT_FALSE(log.Contains(kMarker));
    ASSERT_EQ(target->Children().size(), 1u);
    const Object* cube = target->Children()[0]->FindChild("Cube");
    ASSERT_NE(cube, nullptr);
    ASSERT_NE(cube->GetComponent<MeshFilter>(), nullptr);
    EXPECT_EQ(cube->GetComponent<MeshFilter>()->mesh->vertices.size(), 8u);
    // The built model is removed, and a frame run, so that the next pass again finds exactly one
    // child.
    for (const auto& child : target->Children()) engine.Destroy(*child);
    engine.RunFrames(1);
  }
  Testing::HostileInputRow(7, "a model naming `../../etc/passwd` as its material library or texture",
                           "no file of the machine is opened; the model imports without it");
}

TEST_F(AssimpModelImporterTest, ResultIsDeliveredOnTheFrameLoopsThread) {
  auto& importer = *engine.GetServices().models;
  // Empty until the callback has run, which tells an import still under way from one that came
  // back with an error.
  std::optional<ModelResult> result;
  std::thread::id deliveredOn;
  importer.Import(loopback.Url("/cube.obj"), "obj", [&](ModelResult r) {
    deliveredOn = std::this_thread::get_id();
    result = std::move(r);
  });
  ASSERT_TRUE(StepUntil(engine, [&] { return result.has_value(); }));
  EXPECT_TRUE(*result) << result->error();
  EXPECT_EQ(deliveredOn, std::this_thread::get_id());
}

// The deepest tree of parts that a file may have, 1024 models deep and as many of them as the
// part limit allows with every pivot node Assimp adds, is read within the import thread's
// stack, whatever the stack of the thread that asks.
TEST_F(AssimpModelImporterTest, TheDeepestTreeAFileMayHoldImportsOnTheImportThread) {
  std::optional<ModelResult> result;
  engine.GetServices().models->Import(loopback.Url("/deepest.fbx"), "fbx",
                                      [&](ModelResult r) { result = std::move(r); });
  ASSERT_TRUE(StepUntil(engine, [&] { return result.has_value(); }));
  ASSERT_TRUE(*result) << result->error();
  // Without the pivots' nodes there would be only 1025 parts; more than 15300 shows that the
  // chains were really built.
  EXPECT_GT((*result)->parts.size(), 900u * 17);
}

TEST_F(AssimpModelImporterTest, DestroyingTheImporterDropsWhatIsInFlight) {
  int calls = 0;
  engine.GetServices().models->Import(loopback.Url("/held.obj"), "obj", [&](ModelResult) { ++calls; });
  // The importer may go only once the server has the request; before that there might be nothing
  // in flight to drop.
  ASSERT_TRUE(hold.WaitForArrival());
  // Only the importer goes: the services still hold the HTTP client, which the request below uses.
  engine.GetServices().models.reset();
  hold.Open();
  // A fresh request on the same client completes after the dropped one had every chance to.
  auto request = HttpRequest::Get(loopback.Url("/cube.obj"));
  request->Send(*engine.GetServices().http);
  ASSERT_TRUE(StepUntil(engine, [&] { return request->IsDone(); }));
  // Two more frames let a late callback still waiting in the queue run and be counted.
  engine.RunFrames(2);
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace Pelmora::Platform::Desktop
