// The result screen on the headless backend after a real start-up, with the screens around it
// replaced by blanks that only record that they were entered.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/game_context.h"
#include "engine/node.h"
#include "play/play_data.h"
#include "support/headless.h"

namespace resulttest {

class ResultFixture {
 public:
  ResultFixture();
  ~ResultFixture();

  loomtest::Headless& h() { return *h_; }

  // A finished, cleared free play of "startingpoint" on difficulty 2.
  static loom::PlayData freePlay(int score, const std::string& rate);
  // Fills the play record, enters "result" and runs until its input gate has opened.
  void enter(const loom::PlayData& pd);
  // The same with the record as it stands (a replay keeps it).
  void enterAgain();

  // The shown text of the named node on the result screen ("" when there is none).
  std::string text(const std::string& nodeName) const;
  engine::NodePtr node(const std::string& nodeName) const;
  void tap(const std::string& buttonName);
  void press(const std::string& keyName);  // down, up a frame later, then one more frame

  // Stored bests of "startingpoint" difficulty 2.
  std::optional<nlohmann::json> storedScore() const;
  std::optional<nlohmann::json> storedRate() const;
  // Bodies of the notifications on screen, oldest first.
  std::vector<std::string> notifications() const;

 private:
  std::unique_ptr<loomtest::Headless> h_;
};

}  // namespace resulttest
