// What the mission screen shows to its tests: its buttons, stars and jacket, and the buttons'
// one activation function (the taps and keys call the same).
#pragma once

#include "engine/node.h"

namespace loom::missionScreen {

enum class Button { Sync, Option, Back, Start };

class Screen {
 public:
  virtual ~Screen() = default;
  virtual engine::NodePtr button(Button b) const = 0;
  virtual engine::NodePtr star(int i) const = 0;  // from 1
  virtual engine::NodePtr jacket() const = 0;     // null when the jacket file is missing
  virtual void press(Button b) = 0;
};

}  // namespace loom::missionScreen
