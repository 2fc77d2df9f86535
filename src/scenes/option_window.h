// The one protocol of the option windows (play option, note speed, sync): `renderPlayOption`
// builds a whole-screen window, starts its fade-in and returns it; the opener inserts `view`
// into its own screen and may set `onBackFunction`, which runs when the window is closed.
#pragma once

#include <functional>
#include <memory>

#include "engine/node.h"

namespace loom {

struct OptionWindow {
  engine::NodePtr view;
  std::function<void()> onBackFunction;
};
using OptionWindowPtr = std::shared_ptr<OptionWindow>;

namespace playOption {
OptionWindowPtr renderPlayOption(int sceneDepth);
}
namespace speedSetting {
OptionWindowPtr renderPlayOption(int sceneDepth);
}
namespace syncSetting {
OptionWindowPtr renderPlayOption(int sceneDepth);
}

}  // namespace loom
