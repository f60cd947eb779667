/*
 * Checks the scene tree: activity, component lifecycle, destruction, copying, placement and the
 * pointer over UI. Most tests register a builder in the engine's catalogue, load it by name and
 * then step frames, since starts, frame calls and delayed destruction happen in Step. A component
 * that writes its lifecycle calls into a journal makes their order comparable, and handles show
 * when something has been destroyed. Placement and activity are also checked on objects that
 * belong to no engine.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Object.h"
#include "platform/ui/Widgets.h"

namespace Pelmora::Platform {
namespace {

// Records every lifecycle call into a shared journal.
class Recorder : public Component {
 public:
  PELMORA_CLONEABLE(Recorder)
  explicit Recorder(std::vector<std::string>* journal = nullptr, std::string tag = "")
      : journal(journal), tag(std::move(tag)) {}
  // Not owned, and it must outlive the component. Null records nothing, which suits the tests that
  // need only the tag and the references.
  std::vector<std::string>* journal;
  std::string tag;
  Handle<Object> target;
  Handle<Recorder> peer;

  // Called for a copy, with the table from originals to copies: handles into the copied tree are
  // redirected and others stay as they are. A new handle field needs its line here, or a copy
  // would keep pointing into its template.
  void Remap(const RemapTable& table) override {
    target.Remap(table);
    peer.Remap(table);
  }

 protected:
  void Note(const char* what) {
    if (journal) journal->push_back(tag + "." + what);
  }
  void OnCreate() override { Note("create"); }
  void OnEnable() override { Note("enable"); }
  void OnStart() override { Note("start"); }
  void OnFrame() override { Note("frame"); }
  void OnDisable() override { Note("disable"); }
  void OnDestroy() override { Note("destroy"); }
};

TEST(SceneTree, ObjectIsActiveInTheTreeOnlyWhenEveryAncestorIs) {
  Object root("root");
  auto& child = root.AddChild("child");
  auto& grandchild = child.AddChild("grandchild");
  EXPECT_TRUE(grandchild.ActiveInHierarchy());
  root.SetActive(false);
  // The object's own flag is untouched by its ancestors, which is why switching the root back on
  // restores the whole branch.
  EXPECT_TRUE(grandchild.ActiveSelf());
  EXPECT_FALSE(grandchild.ActiveInHierarchy());
  root.SetActive(true);
  child.SetActive(false);
  EXPECT_FALSE(grandchild.ActiveInHierarchy());
}

TEST(SceneTree, LifecycleFollowsTheFrameLoop) {
  // Declared before the engine so that it is destroyed after it: components may still write while
  // the engine goes away.
  std::vector<std::string> journal;
  Engine engine;
  engine.Catalogue().Add("S", [&](Scene& scene) {
    auto& a = scene.CreateRoot("a");
    a.AddComponent<Recorder>(&journal, "a");
    auto& b = scene.CreateRoot("b");
    b.AddComponent<Recorder>(&journal, "b");
    auto& hidden = scene.CreateRoot("hidden");
    // Switched off before the component is added, so neither create nor enable runs, and "h" is
    // missing from the first journal.
    hidden.SetActive(false);
    hidden.AddComponent<Recorder>(&journal, "h");
  });
  engine.LoadScene("S");
  // Every component of the new scene is created before any of them starts.
  EXPECT_EQ(journal, (std::vector<std::string>{"a.create", "a.enable", "b.create", "b.enable"}));
  journal.clear();
  engine.Step();
  // All starts come before the first frame call, so a component can count on its peers having
  // started.
  EXPECT_EQ(journal, (std::vector<std::string>{"a.start", "b.start", "a.frame", "b.frame"}));
  journal.clear();

  auto* hidden = engine.CurrentScene()->FindRoot("hidden");
  hidden->SetActive(true);
  // The first activation creates and enables at once, inside SetActive; the start waits for the
  // next step.
  EXPECT_EQ(journal, (std::vector<std::string>{"h.create", "h.enable"}));
  journal.clear();
  engine.CurrentScene()->FindRoot("a")->SetActive(false);
  EXPECT_EQ(journal, (std::vector<std::string>{"a.disable"}));
  journal.clear();
  engine.Step();
  // The late start still comes ahead of every frame call, and the disabled "a" gets none.
  EXPECT_EQ(journal, (std::vector<std::string>{"h.start", "b.frame", "h.frame"}));
  journal.clear();

  engine.Catalogue().Add("Empty", [](Scene&) {});
  engine.LoadScene("Empty");
  engine.Step();
  // a was already disabled; the destruction of a never-enabled component runs only OnDestroy.
  EXPECT_EQ(journal, (std::vector<std::string>{"a.destroy", "b.disable", "b.destroy", "h.disable", "h.destroy"}));
}

TEST(SceneTree, HandleToADestroyedObjectOrComponentReadsAsEmpty) {
  Engine engine;
  engine.Catalogue().Add("S", [](Scene& scene) { scene.CreateRoot("a").AddChild("child").AddComponent<Recorder>(); });
  engine.LoadScene("S");
  Object* child = engine.CurrentScene()->Find("child");
  Handle<Object> objectHandle(child);
  Handle<Recorder> componentHandle(child->GetComponent<Recorder>());
  ASSERT_TRUE(objectHandle);
  ASSERT_TRUE(componentHandle);
  // Destroying the root takes the child and its component with it. Between frames this acts at
  // once: no step is needed before the handles read as empty.
  engine.Destroy(*engine.CurrentScene()->FindRoot("a"));
  EXPECT_FALSE(objectHandle);
  EXPECT_EQ(componentHandle.get(), nullptr);
}

TEST(SceneTree, DestructionAskedForDuringAFrameHappensWhenTheFrameEnds) {
  class SelfDestroyer : public Component {
   public:
    bool sawItself = false;

   protected:
    void OnFrame() override {
      // Inside a frame the same call only marks the object, so the running method can go on using
      // it.
      GetEngine().Destroy(GetObject());
      sawItself = GetObject().name == "doomed";  // still there for the rest of the step
    }
  };
  Engine engine;
  SelfDestroyer* destroyer = nullptr;
  engine.Catalogue().Add("S",
                         [&](Scene& scene) { destroyer = &scene.CreateRoot("doomed").AddComponent<SelfDestroyer>(); });
  engine.LoadScene("S");
  // The raw pointer dangles after the step, so the check goes through a handle taken beforehand.
  Handle<SelfDestroyer> handle(destroyer);
  engine.Step();
  EXPECT_FALSE(handle);
  EXPECT_EQ(engine.CurrentScene()->FindRoot("doomed"), nullptr);
}

// A dialog answered by a tap from outside the frame loop destroys itself from inside its own
// answer: it must stay until the code that asked has returned.
TEST(SceneTree, DestroyLaterBetweenFramesWaitsForTheEndOfTheNextFrame) {
  Engine engine;
  engine.Catalogue().Add("S", [](Scene& scene) { scene.CreateRoot("doomed"); });
  engine.LoadScene("S");
  Object& doomed = *engine.CurrentScene()->FindRoot("doomed");
  Handle<Object> handle(&doomed);
  engine.DestroyLater(doomed);
  engine.DestroyLater(doomed);  // asking twice is asking once
  // Unlike Destroy between frames, this leaves the object in place until a step has run.
  EXPECT_TRUE(handle);
  engine.Step();
  EXPECT_FALSE(handle);
  EXPECT_EQ(engine.CurrentScene()->FindRoot("doomed"), nullptr);
}

TEST(SceneTree, TemplateCopyRedirectsInnerReferencesAndKeepsOuterOnes) {
  Engine engine;
  engine.Catalogue().Add("S", [](Scene& scene) {
    auto& outside = scene.CreateRoot("outside");
    auto& outsideRecorder = outside.AddComponent<Recorder>();
    auto& tmpl = scene.CreateRoot("template");
    // The copy takes over this flag, so it starts inactive and can be filled in before its
    // components wake up.
    tmpl.SetActive(false);
    auto& inner = tmpl.AddChild("inner");
    auto& innerRecorder = inner.AddComponent<Recorder>(nullptr, "inner");
    auto& top = tmpl.AddComponent<Recorder>(nullptr, "top");
    top.target = &inner;
    top.peer = &innerRecorder;
    // The one reference that leaves the template; the copy must keep it, while `target` and `peer`
    // of the top object move to the copied child.
    innerRecorder.peer = &outsideRecorder;
    auto& button = inner.AddComponent<Button>();
    // The listener is given its component separately from the function, which lets a copy redirect
    // it. A lambda capturing `innerRecorder` would go on changing the template.
    button.onClick.Add<Recorder>(innerRecorder, [](Recorder& r) { r.tag = "clicked"; });
  });
  engine.LoadScene("S");
  Scene& scene = *engine.CurrentScene();
  Object& tmpl = *scene.FindRoot("template");
  Object& parent = scene.CreateRoot("parent");
  Object& copy = Instantiate(tmpl, parent);

  EXPECT_EQ(copy.Parent(), &parent);
  EXPECT_FALSE(copy.ActiveSelf());
  auto* top = copy.GetComponent<Recorder>();
  Object* copiedInner = copy.FindChild("inner");
  ASSERT_NE(top, nullptr);
  ASSERT_NE(copiedInner, nullptr);
  EXPECT_EQ(top->tag, "top");
  EXPECT_EQ(top->target.get(), copiedInner);
  EXPECT_EQ(top->peer.get(), copiedInner->GetComponent<Recorder>());
  EXPECT_EQ(copiedInner->GetComponent<Recorder>()->peer.get(), scene.FindRoot("outside")->GetComponent<Recorder>());

  copy.SetActive(true);
  copiedInner->GetComponent<Button>()->Tap();
  EXPECT_EQ(copiedInner->GetComponent<Recorder>()->tag, "clicked");
  // The tap on the copy left the template's recorder alone, so the copied button calls the copied
  // component.
  EXPECT_EQ(tmpl.FindChild("inner")->GetComponent<Recorder>()->tag, "inner");
}

TEST(SceneTree, WorldPlacementComposesParentAndChild) {
  Object parent("parent");
  parent.localPosition = {1, 2, 3};
  parent.localRotation = Quaternion::Euler(0, 90, 0);
  parent.localScale = {2, 2, 2};
  auto& child = parent.AddChild("child");
  child.localPosition = {0, 0, 1};
  // Scale, then rotation, then position: (0, 0, 1) doubles to (0, 0, 2), a quarter turn about y
  // makes it (2, 0, 0), and adding (1, 2, 3) gives (3, 2, 3).
  const Vector3 p = child.Position();
  EXPECT_NEAR(p.x, 3, 1e-5);
  EXPECT_NEAR(p.y, 2, 1e-5);
  EXPECT_NEAR(p.z, 3, 1e-5);
  // Setting a world position runs the parent's placement backwards: the local position becomes
  // (1.5, -1, -0.5).
  child.SetPosition({0, 0, 0});
  const Vector3 back = child.Position();
  EXPECT_NEAR(back.x, 0, 1e-5);
  EXPECT_NEAR(back.z, 0, 1e-5);
  // To stand unrotated in the world, the child has to turn 90 degrees against its parent.
  child.SetRotation(Quaternion::Identity());
  EXPECT_NEAR(child.Rotation().w, 1, 1e-6);
}

TEST(SceneTree, ReparentingCanKeepTheWorldPlacement) {
  Engine engine;
  engine.Catalogue().Add("S", [](Scene& scene) {
    auto& root = scene.CreateRoot("root");
    root.localScale = {0.5f, 0.5f, 0.5f};
    root.localPosition = {1, 0, 0};
    scene.CreateRoot("loose");
  });
  engine.LoadScene("S");
  Scene& scene = *engine.CurrentScene();
  Object& loose = *scene.FindRoot("loose");
  // With true the local values are worked out anew: position x becomes (0 - 1) / 0.5 = -2 and the
  // scale 1 / 0.5 = 2, which leaves the object where it was.
  loose.SetParent(scene.FindRoot("root"), true);
  // Gaining a parent also takes the object off the list of roots.
  EXPECT_EQ(scene.Roots().size(), 1u);
  EXPECT_EQ(loose.Parent(), scene.FindRoot("root"));
  EXPECT_NEAR(loose.Position().x, 0, 1e-6);
  EXPECT_NEAR(loose.LossyScale().x, 1, 1e-6);
}

TEST(SceneTree, UnknownSceneLeavesAnEmptySceneAndAnErrorLine) {
  LogCapture log;
  Engine engine;
  engine.LoadScene("Nowhere");
  // A failed load still leaves a scene to call, so CurrentScene can be used without a null check
  // here.
  EXPECT_EQ(engine.CurrentScene()->Roots().size(), 0u);
  EXPECT_TRUE(log.Contains("Scene 'Nowhere' is not in the scene catalogue."));
}

TEST(SceneTree, PointerOverUiFollowsActiveElementsWithAScreenRectangle) {
  Engine engine;
  engine.Catalogue().Add("S", [](Scene& scene) {
    auto& button = scene.CreateRoot("button").AddComponent<Button>();
    button.screenRect = Rect{0, 0, 100, 100};
  });
  engine.LoadScene("S");
  // Two questions are kept apart: over the UI goes by where the touch is now, selected by where it
  // began.
  engine.GetInput().QueueTouches({{0, {50, 50}, TouchPhase::Began}});
  engine.Step();
  EXPECT_TRUE(engine.IsPointerOverUI());
  EXPECT_TRUE(engine.IsUISelected());
  engine.GetInput().QueueTouches({{0, {500, 500}, TouchPhase::Moved}});
  engine.Step();
  EXPECT_FALSE(engine.IsPointerOverUI());
  EXPECT_TRUE(engine.IsUISelected());  // the touch began on the button
  engine.Step();
  EXPECT_TRUE(engine.IsUISelected());  // held still, still the same touch
  engine.GetInput().QueueTouches({{0, {500, 500}, TouchPhase::Ended}});
  engine.Step();
  // The first step still shows the touch as Ended; only in the second is it gone and the selection
  // with it.
  engine.Step();
  EXPECT_FALSE(engine.IsUISelected());
  engine.CurrentScene()->FindRoot("button")->SetActive(false);
  engine.GetInput().QueueTouches({{0, {50, 50}, TouchPhase::Began}});
  engine.Step();
  // The point lies inside the rectangle, but an inactive button does not count.
  EXPECT_FALSE(engine.IsPointerOverUI());
}

}  // namespace
}  // namespace Pelmora::Platform
