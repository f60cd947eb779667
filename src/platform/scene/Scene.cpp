/*
 * Owns the root objects and takes them from building through running to teardown. Roots added
 * before Activate stay dormant because objects ask the scene whether it is live; later ones start
 * within AddRoot.
 */
#include "platform/scene/Scene.h"

#include <algorithm>

namespace Pelmora::Platform {

Scene::Scene(std::string name, Engine* engine) : name_(std::move(name)), engine_(engine) {}

Scene::~Scene() { DestroyRoots(); }

Object& Scene::CreateRoot(std::string name) { return AddRoot(std::make_unique<Object>(std::move(name))); }

Object& Scene::AddRoot(std::unique_ptr<Object> root) {
  Object& ref = *root;
  root->parent_ = nullptr;
  root->scene_ = this;
  roots_.push_back(std::move(root));
  ref.RefreshActivation();
  return ref;
}

std::unique_ptr<Object> Scene::DetachRoot(Object& root) {
  auto it = std::find_if(roots_.begin(), roots_.end(), [&](const auto& r) { return r.get() == &root; });
  if (it == roots_.end()) return nullptr;
  auto owned = std::move(*it);
  roots_.erase(it);
  owned->scene_ = nullptr;
  return owned;
}

Object* Scene::FindRoot(std::string_view name) const {
  for (const auto& root : roots_)
    if (root->name == name) return root.get();
  return nullptr;
}

Object* Scene::Find(std::string_view name) const {
  for (const auto& root : roots_)
    if (auto* found = root->FindInTree(name)) return found;
  return nullptr;
}

void Scene::Activate() {
  live_ = true;
  // Goes by index because a lifecycle call may add roots; refreshing such a root twice repeats no
  // call.
  for (std::size_t i = 0; i < roots_.size(); ++i) roots_[i]->RefreshActivation();
}

void Scene::DestroyRoots() {
  while (!roots_.empty()) {
    // Taken off the list before its handlers run, so searches no longer find it, while its own
    // GetScene still works. Roots added by handlers are destroyed too.
    auto root = std::move(roots_.front());
    roots_.erase(roots_.begin());
    root->Teardown();
    root.reset();
  }
}

}  // namespace Pelmora::Platform
