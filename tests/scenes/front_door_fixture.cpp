/*
 * Runs the game's real start-up inside the test process, answers its requests from a small HTTP
 * server and looks up what is on the stage. boot has to come before a scene change or a wait for a
 * scene, since it resets the game context and registers the scenes. The request handlers run on
 * the HTTP server's threads while the test drives frames on its own, so they share only atomics
 * and a log list guarded by a mutex. The node lookups read the current engine's stage and pass
 * over dead nodes.
 */
#include "scenes/front_door_fixture.h"

#include <filesystem>
#include <functional>

#include <nlohmann/json.hpp>

#include "app/boot.h"
#include "app/game_context.h"
#include "engine/engine.h"
#include "engine/url_opener.h"
#include "scenes/scene_registry.h"

namespace fronttest {

namespace {

class Sink : public engine::Scene {};

// Visits a parent before its children, and a dead node hides its whole subtree. The child lists
// are iterated in place, so fn must not add or remove nodes.
void collect(const engine::NodePtr& n, const std::function<void(const engine::NodePtr&)>& fn) {
  if (!n || n->dead) return;
  fn(n);
  for (const auto& c : n->children) collect(c, fn);
}

}  // namespace

GameServer::GameServer() {
  // The handlers capture this; http is the last member declared, so it is destroyed before the
  // mutex and logs they use.
  http = std::make_unique<loom::test::LoopbackServer>(
      [this](httplib::Server& s, loom::test::Gate& hold) {
        s.Post("/", [this, &hold](const httplib::Request& req, httplib::Response& res) {
          // Parsing without exceptions turns malformed JSON into a non-object, which gives an
          // empty method and matches neither branch.
          auto body = nlohmann::json::parse(req.body, nullptr, false);
          const std::string method = body.is_object() ? body.value("method", "") : "";
          if (method == "getVersion") {
            // Counted before the wait, so a test can see the request while its answer is held
            // back; the version is read after it.
            ++versionAsks;
            if (silent) hold.wait();
            res.set_content(nlohmann::json{{"version", version.load()}}.dump(), "application/json");
          } else if (method == "sendLog") {
            std::lock_guard<std::mutex> lock(mutex);
            logs.push_back(body.value("log", ""));
            res.set_content("{\"ok\": true}", "application/json");
          }
        });
      });
}

bool GameServer::logged(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex);
  for (const auto& l : logs)
    if (l == line) return true;
  return false;
}

FrontDoor::FrontDoor(uint64_t seed) : h(seed) {
  engine::setUrlOpener([this](const std::string& url) {
    openedUrls.push_back(url);
    return true;
  });
}

FrontDoor::~FrontDoor() {
  // The opener is global and captures this, so it must be cleared before openedUrls goes away.
  engine::setUrlOpener({});
}

void FrontDoor::boot(const std::string& scene, int serverPort) {
  loom::resetGameContext();
  auto& scenes = h.engine().scenes();
  loom::registerGameScenes(scenes);
  // The screens the front door leads to, where they are not part of the game yet.
  for (const char* n : {"musicSelect", "storyMode", "story.tutorial.tutorial"})
    if (!scenes.isRegistered(n)) scenes.registerScene(n, [] { return std::make_unique<Sink>(); });
  loom::BootConfig config;
  config.serverAddress = "http://127.0.0.1";
  config.serverPort = serverPort ? serverPort : server.http->port();
  config.firstScene = scene;
  loom::startUp(config);
}

bool FrontDoor::enter(const std::string& scene) {
  loom::gameContext().nextScene(scene, nullptr);
  return runUntilScene(scene);
}

bool FrontDoor::runUntilScene(const std::string& scene, double limitMs) {
  const double end = h.now() + limitMs;
  while (h.now() < end) {
    // Tested before each frame, so a scene already current costs no time; the check after the loop
    // catches one arriving on the last frame.
    if (current() == scene) return true;
    h.runFrames(1);
  }
  return current() == scene;
}

void FrontDoor::screenshot(const std::string& name) {
  const std::string dir = std::string(LOOM_TEST_BINARY_DIR) + "/screenshots";
  std::filesystem::create_directories(dir);
  h.engine().screenshot(dir + "/" + name + ".png");
}

engine::NodePtr findNode(const std::string& name) {
  engine::NodePtr found;
  collect(engine::Engine::current().stage().shared_from_this(), [&](const engine::NodePtr& n) {
    // The walk does not stop at a match, so a later node of the same name replaces an earlier one.
    if (n->name == name) found = n;
  });
  return found;
}

std::vector<std::string> textsUnder(const engine::NodePtr& root) {
  std::vector<std::string> out;
  collect(root, [&](const engine::NodePtr& n) {
    if (n->kind == engine::NodeKind::Text) out.push_back(n->text.text);
  });
  return out;
}

engine::NodePtr popupShown() {
  engine::NodePtr p = findNode("popup");
  return p ? p : findNode("popup_YN");
}

}  // namespace fronttest
