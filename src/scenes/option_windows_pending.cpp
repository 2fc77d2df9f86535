// Placeholder windows until the real ones land: an empty window that closes itself at once.
// The windows' own files replace this one.
#include "engine/display.h"
#include "engine/log.h"
#include "scenes/option_window.h"

namespace loom {
namespace {
OptionWindowPtr pending(const char* what) {
  engine::log(std::string("option window not built yet: ") + what);
  auto w = std::make_shared<OptionWindow>();
  w->view = engine::display::newGroup(nullptr);
  return w;
}
}  // namespace
namespace playOption {
OptionWindowPtr renderPlayOption(int) {
  return pending("playOption");
}
}  // namespace playOption
namespace speedSetting {
OptionWindowPtr renderPlayOption(int) {
  return pending("speedSetting");
}
}  // namespace speedSetting
namespace syncSetting {
OptionWindowPtr renderPlayOption(int) {
  return pending("syncSetting");
}
}  // namespace syncSetting
}  // namespace loom
