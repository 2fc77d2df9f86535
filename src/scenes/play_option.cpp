// The play option window: clap sound, mirror, random and precise input, each an on/off pair
// that stores its setting at every change.
#include <array>
#include <memory>

#include "app/game_context.h"
#include "engine/display.h"
#include "scenes/option_window.h"
#include "scenes/window_parts.h"

namespace loom::playOption {
namespace {

using engine::NodePtr;
using engine::NodeRef;
namespace display = engine::display;
using namespace windowParts;

// Blocks top to bottom: five fit above the close button with their note and buttons drawn in
// close under the header.
constexpr double kFirstBlockY = 95, kBlockGap = 210, kNoteDy = 62, kButtonsDy = 135;
// The two halves of a pair sit 150 to either side of x 360, where the header and the note are
// centred.
constexpr double kOnX = 210, kOffX = 510;

// One row of the window: the settings key it stores under, its header image and the text key of
// its note.
struct Block {
  const char* setting;
  const char* header;
  const char* text;
};
// The order is also the order on screen, and press() names mirror and random by their places, 1
// and 2. Moving a row means changing those numbers too.
constexpr std::array<Block, 5> kBlocks{{
    {"clapSound", "header_clap.png", "setting_playOption_clap"},
    {"mirror", "header_mirror.png", "setting_playOption_mirror"},
    {"random", "header_random.png", "setting_playOption_random"},
    {"preciseInput", "header_precise.png", "setting_playOption_precise"},
    {"fastSlow", "header_fastslow.png", "setting_playOption_fastSlow"},
}};

// Each half of a pair has an enabled and a disabled image lying on each other, and set() leaves
// one of the two visible. The references are weak, so the display tree alone owns the nodes.
struct BlockView {
  bool on = false;
  NodeRef onEnabled, onDisabled, offEnabled, offDisabled;
};

// The callbacks hold this weakly; the shared pointer handed to open() is what can keep it alive
// once renderPlayOption returns.
struct State {
  NodeRef view;
  BackLink back;
  std::array<BlockView, kBlocks.size()> blocks;
  bool closing = false;

  // Setting the state always stores it, so a first opening writes false for an absent value.
  void set(size_t i, bool on) {
    // For on = true this shows the lit "on" image and the unlit "off" image and hides the other
    // two; for false it is the reverse.
    BlockView& b = blocks[i];
    b.on = on;
    gameContext().setSettingValue(kBlocks[i].setting, on);
    for (auto [ref, shown] : {std::pair{&b.onEnabled, on}, std::pair{&b.onDisabled, !on},
                              std::pair{&b.offEnabled, !on}, std::pair{&b.offDisabled, on}})
      if (auto n = ref->lock()) n->isVisible = shown;
  }

  void press(size_t i, bool on) {
    // Choosing the half that is already lit does nothing: no store and no click sound.
    if (closing || !gameContext().gateOpen() || blocks[i].on == on) return;
    set(i, on);
    // Mirror and random each undo the other.
    const std::string_view name = kBlocks[i].setting;
    // This goes through set() rather than press(), so the other setting is stored and redrawn
    // without a second sound and without coming back here.
    if (on && name == "mirror" && blocks[2].on) set(2, false);
    if (on && name == "random" && blocks[1].on) set(1, false);
    gameContext().playSFX("click_setup");
  }

  void close() {
    if (closing || !gameContext().gateOpen()) return;
    // The flag is raised before anything else runs, so a second close or a late press returns
    // early.
    closing = true;
    gameContext().isInputEnable = false;
    // The opener reopens the gate.
    if (auto v = view.lock()) fadeAway(v, 300);
    back();
  }
};

// An absent setting, or one that is not a boolean, counts as off.
bool storedOn(const char* setting) {
  auto v = gameContext().getSettingValue(setting);
  return v && v->is_boolean() && v->get<bool>();
}

}  // namespace

OptionWindowPtr renderPlayOption(int /*sceneDepth*/) {
  auto state = std::make_shared<State>();
  std::weak_ptr<State> weak = state;
  Window w = open("playOption", std::string(kOptionDir) + "background.png", 500, state, [weak] {
    if (auto s = weak.lock()) s->close();
  });
  state->view = w.view;
  state->back = w.back;

  for (size_t i = 0; i < kBlocks.size(); ++i) {
    // Block 1, for example, has its header at 95 + 210 = 305, its note at 367 and its buttons at
    // 440.
    const double y = kFirstBlockY + kBlockGap * static_cast<double>(i);
    auto header = display::newImage(w.view.get(), std::string(kOptionDir) + kBlocks[i].header);
    header->x = 360, header->y = y;
    text(w.view.get(), systemText(kBlocks[i].text), 360, y + kNoteDy, textRoom::kOptionNote);
    BlockView& b = state->blocks[i];
    const std::string name = kBlocks[i].setting;
    for (bool on : {true, false}) {
      auto pair = display::newGroup(w.view.get());
      pair->name = name + (on ? "_on" : "_off");
      pair->x = on ? kOnX : kOffX, pair->y = y + kButtonsDy;
      const std::string base = std::string(kOptionDir) + (on ? "button_on" : "button_off");
      auto enabled = display::newImage(pair.get(), base + "_enabled.png");
      auto disabled = display::newImage(pair.get(), base + "_disabled.png");
      // Tap and key layer share this one action, so both obey the same checks in press().
      auto activate = [weak, i, on] {
        if (auto s = weak.lock()) s->press(i, on);
      };
      for (const NodePtr& n : {enabled, disabled}) {
        n->onTap = [activate](const engine::TapEvent&) {
          activate();
          return true;
        };
      }
      (on ? b.onEnabled : b.offEnabled) = enabled;
      (on ? b.onDisabled : b.offDisabled) = disabled;
      w.layer->add({pair, activate});
    }
    // This comes after the four image references are filled in, since set() can only show or hide
    // nodes it already knows.
    state->set(i, storedOn(kBlocks[i].setting));
  }

  button(w, w.view.get(), std::string(kOptionDir) + "button_close.png", 360,
         gameContext().buttonPosY, "close", [weak] {
           if (auto s = weak.lock()) s->close();
         });
  return w.handle;
}

}  // namespace loom::playOption
