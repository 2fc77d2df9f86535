// The game started for real on the headless backend (start-up, the scene registry) against a
// loopback game server whose version and log the test controls.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/node.h"
#include "support/headless.h"
#include "support/loopback_server.h"

namespace fronttest {

struct GameServer {
  std::atomic<long long> version{1014};
  std::atomic<int> versionAsks{0};
  std::atomic<bool> silent{false};
  std::mutex mutex;
  std::vector<std::string> logs;
  std::unique_ptr<loom::test::LoopbackServer> http;

  GameServer();
  bool logged(const std::string& line);
};

class FrontDoor {
 public:
  explicit FrontDoor(uint64_t seed = 5);
  ~FrontDoor();

  // Start-up, then `scene` entered directly. `serverPort` 0: the loopback game server.
  void boot(const std::string& scene, int serverPort = 0);
  // A scene change as the game makes it (the loading screen, then the scene); false when the
  // scene did not come.
  bool enter(const std::string& scene);
  void run(double ms) { h.runUntil(h.now() + ms); }
  // Runs until `scene` is the current one (at most `limitMs`); false when it never came.
  bool runUntilScene(const std::string& scene, double limitMs = 8000);
  void tap(double x, double y) { h.backend().tap(h.now() + 1, x, y); }
  void press(const std::string& key) { h.backend().pressKey(h.now() + 1, key); }
  std::string current() { return h.engine().scenes().currentName(); }
  void screenshot(const std::string& name);

  GameServer server;
  loomtest::Headless h;
  std::vector<std::string> openedUrls;
};

// The live node called `name` anywhere on the stage (the last one in drawing order), or null.
engine::NodePtr findNode(const std::string& name);
// Texts of every live text node under `root`, in drawing order.
std::vector<std::string> textsUnder(const engine::NodePtr& root);
// The live top-level popup group (name "popup" or "popup_YN"), or null.
engine::NodePtr popupShown();

}  // namespace fronttest
