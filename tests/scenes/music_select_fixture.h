// Music select on the headless backend against the reference server: a fixture catalogue of
// four tracks, a resource directory made of the shipped one plus a local track, and a server
// root with the tracks' music, jackets and charts.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "content/resource_manager.h"
#include "engine/node.h"
#include "support/headless.h"
#include "support/server_process.h"

namespace mstest {

// The catalogue, in list order: "first" and "second" download whole; "third" has music and a
// jacket but no charts on the server; "loc" ships with the game (six seconds of music, its
// preview from 1000 to 7000 ms).
inline constexpr const char* kTracks[] = {"first", "second", "third", "loc"};

class MusicSelectTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Starts the game on music select. `prepare` runs with the engine up, before start-up
  // (to store settings, records or markers).
  void open(const std::function<void()>& prepare = {});
  // Runs for `ms` of game clock, letting transfers move on.
  void run(double ms);
  // The question of a download: answered by the test; counted.
  void answer(bool yes);
  bool asked() const { return static_cast<bool>(pendingYes_); }

  // What the player sees.
  engine::NodePtr panel(const std::string& id) const;
  std::string best(const std::string& id, const char* which) const;  // "bestScore"/"bestRate"
  std::optional<std::string> selected() const;                       // the panel with the ticket
  int highlightedDiff(const std::string& id) const;                  // 0 when none
  engine::NodePtr named(const std::string& name) const;

  // Input at the next frame.
  void tapNode(const engine::NodePtr& node);
  void tapPanel(const std::string& id);
  void tapDiff(const std::string& id, int diff);
  void press(const std::string& key);
  // A finger dragged from (360, y) by dy, then lifted; the list glides after it.
  void drag(double y, double dy);

  void storeBest(const std::string& id, int diff, int score, const std::string& rate);
  std::optional<int> setting(const char* name) const;
  void screenshot(const std::string& name);

  std::unique_ptr<loomtest::Headless> h;
  int questions = 0;
  static std::string resources_;
  static std::string root_;
  static loom::test::ServerProcess* server_;

 private:
  loom::resourceManager::Callback pendingYes_, pendingNo_;
};

}  // namespace mstest
