// Named scenes with create / show (will, did) / hide (will, did) / destroy.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/node.h"

namespace engine {

enum class Phase { Will, Did };

class Scene {
 public:
  virtual ~Scene() = default;
  virtual void create() {}
  virtual void show(Phase) {}
  virtual void hide(Phase) {}
  virtual void destroy() {}

  // The scene's own group; set before create() and removed with the scene.
  NodePtr view;
  std::string name;
};

class Scenes {
 public:
  using Factory = std::function<std::unique_ptr<Scene>()>;
  explicit Scenes(Node& layer) : layer_(layer) {}
  ~Scenes();

  void registerScene(const std::string& name, Factory factory);
  bool isRegistered(const std::string& name) const;

  // Creates the scene on its first visit, hides the current one and shows the new one:
  // current.hide(Will), next.show(Will), current.hide(Did), next.show(Did). Going to the
  // current scene runs its show phases again. False when the name is unknown.
  bool gotoScene(const std::string& name);
  // Destroys a scene's view and state; the next visit creates it anew.
  void removeScene(const std::string& name);
  // Removes every scene that is not the current one.
  void removeHidden();
  void removeAll();

  const std::string& currentName() const { return current_; }
  const std::string& previousName() const { return previous_; }
  Scene* find(const std::string& name) const;
  Scene* current() const { return find(current_); }
  std::vector<std::string> loadedNames() const;

 private:
  Node& layer_;
  std::map<std::string, Factory> factories_;
  std::map<std::string, std::unique_ptr<Scene>> live_;
  std::string current_;
  std::string previous_;
};

}  // namespace engine
