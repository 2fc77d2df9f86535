// A headless screen with an option window over it, driven by taps at the window's own
// coordinates and by keys, with the shipped art and texts.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/focus.h"
#include "app/game_context.h"
#include "engine/display.h"
#include "scenes/option_window.h"
#include "support/headless.h"

namespace windowtest {

// How a case presses a control: a tap on it, or the focus moved onto it and Enter.
enum class Input { Taps, Keys };
inline std::string inputName(const testing::TestParamInfo<Input>& i) {
  return i.param == Input::Taps ? "Taps" : "Keys";
}

// The last node named `name` under `root`, depth first.
engine::NodePtr find(const engine::NodePtr& root, const std::string& name);

class WindowFixture {
 public:
  WindowFixture();
  ~WindowFixture();

  loomtest::Headless& h() { return *h_; }
  const engine::NodePtr& screen() const { return screen_; }
  // Opens a window over the screen as an opener does; counts its onBackFunction calls.
  loom::OptionWindowPtr open(loom::OptionWindowPtr (*render)(int));
  int backCalls() const { return backCalls_; }

  engine::NodePtr node(const std::string& name) const;
  // A tap at the centre of the named node (began now, ended a frame later), then `frames`.
  void tap(const std::string& name, int frames = 3);
  void key(const std::string& keyName, int frames = 2);
  // Presses the named control by `how`: Keys moves the focus there with arrows first.
  void press(const std::string& name, Input how);
  // The close button tapped or Escape pressed, then frames until the press has landed and one
  // more at most.
  void closeBy(Input how, int frames = 1);
  bool focusedOn(const std::string& name) const;
  void shot(const std::string& name);

 private:
  std::unique_ptr<loomtest::Headless> h_;
  engine::NodePtr screen_;
  loom::OptionWindowPtr window_;
  int backCalls_ = 0;
};

}  // namespace windowtest
