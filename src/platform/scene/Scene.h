#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/Object.h"

namespace Pelmora::Platform {

class Engine;

// The objects of one screen. A scene owns its root objects; destroying the scene tears them
// down in order, destruction handlers included.
class Scene {
 public:
  Scene(std::string name, Engine* engine);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& Name() const { return name_; }
  Engine* GetEngine() const { return engine_; }
  bool Live() const { return live_; }

  Object& CreateRoot(std::string name);
  Object& AddRoot(std::unique_ptr<Object> root);
  const std::vector<std::unique_ptr<Object>>& Roots() const { return roots_; }
  Object* FindRoot(std::string_view name) const;
  // The first object of that name anywhere in the scene, depth-first.
  Object* Find(std::string_view name) const;
  template <class T>
  T* FindComponent(bool includeInactive = true) const {
    for (const auto& root : roots_)
      if (auto* t = root->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> FindComponents(bool includeInactive = true) const {
    std::vector<T*> found;
    for (const auto& root : roots_) {
      auto part = root->GetComponentsInChildren<T>(includeInactive);
      found.insert(found.end(), part.begin(), part.end());
    }
    return found;
  }

  // Makes the scene live: creates and enables the components of every active object, in tree
  // order, object by object.
  void Activate();
  // Destroys every root object, one by one in order.
  void DestroyRoots();

 private:
  friend class Object;
  friend class Engine;
  std::unique_ptr<Object> DetachRoot(Object& root);

  std::string name_;
  Engine* engine_;
  bool live_ = false;
  std::vector<std::unique_ptr<Object>> roots_;
};

using SceneBuilder = std::function<void(Scene&)>;

// Scenes by name, each a function that builds its tree and settings.
class SceneCatalogue {
 public:
  void Add(std::string name, SceneBuilder builder) { builders_[std::move(name)] = std::move(builder); }
  const SceneBuilder* Find(const std::string& name) const {
    auto it = builders_.find(name);
    return it == builders_.end() ? nullptr : &it->second;
  }
  bool Contains(const std::string& name) const { return builders_.count(name) != 0; }

 private:
  std::map<std::string, SceneBuilder> builders_;
};

}  // namespace Pelmora::Platform
