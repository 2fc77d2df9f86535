/*
 * Builds scenes from registered factories when they are first visited and keeps them by name until
 * they are removed. gotoScene drives the order of the phases and the visibility of the views;
 * removal destroys the scene and then detaches its view from the layer. Scenes are looked up by
 * name again where a callback may have changed the map.
 */
#include "engine/scenes.h"

#include "engine/display.h"
#include "engine/log.h"

namespace engine {

Scenes::~Scenes() {
  removeAll();
}

void Scenes::registerScene(const std::string& name, Factory factory) {
  factories_[name] = std::move(factory);
}

bool Scenes::isRegistered(const std::string& name) const {
  return factories_.count(name) > 0;
}

Scene* Scenes::find(const std::string& name) const {
  auto it = live_.find(name);
  return it == live_.end() ? nullptr : it->second.get();
}

std::vector<std::string> Scenes::loadedNames() const {
  std::vector<std::string> names;
  for (const auto& [n, s] : live_) names.push_back(n);
  return names;
}

bool Scenes::gotoScene(const std::string& name) {
  auto f = factories_.find(name);
  if (f == factories_.end()) {
    log("Scene not found: " + name);
    return false;
  }
  Scene* next = find(name);
  if (!next) {
    auto scene = f->second();
    // A factory that returns nothing leaves the current scene and the map as they were.
    if (!scene) return false;
    scene->name = name;
    scene->view = display::newGroup(&layer_);
    scene->view->name = name;
    scene->view->isVisible = false;
    next = scene.get();
    // Stored before create() runs, so find() already returns the scene from inside it.
    live_[name] = std::move(scene);
    next->create();
  }
  // Null when the current scene is visited again, which skips both hide phases and leaves
  // previous_ alone.
  Scene* prev = (current_ != name) ? find(current_) : nullptr;
  if (prev) prev->hide(Phase::Will);
  if (current_ != name) {
    previous_ = current_;
    current_ = name;
  }
  if (next->view) {
    next->view->isVisible = true;
    next->view->toFront();
  }
  next->show(Phase::Will);
  if (prev) {
    if (prev->view) prev->view->isVisible = false;
    prev->hide(Phase::Did);
  }
  // The scene may have been removed or replaced by its own will phase.
  if (Scene* still = find(name); still == next) next->show(Phase::Did);
  return true;
}

void Scenes::removeScene(const std::string& name) {
  auto it = live_.find(name);
  if (it == live_.end()) return;
  // Taken out of the map before destroy(), so a call from there to remove the same name finds
  // nothing and returns.
  std::unique_ptr<Scene> scene = std::move(it->second);
  live_.erase(it);
  if (current_ == name) current_.clear();
  scene->destroy();
  if (scene->view) scene->view->removeSelf();
}

void Scenes::removeHidden() {
  // Walks a copy of the names, since removeScene erases from the map.
  for (const auto& n : loadedNames())
    if (n != current_) removeScene(n);
}

void Scenes::removeAll() {
  for (const auto& n : loadedNames()) removeScene(n);
}

}  // namespace engine
