// The note speed window: up and down in steps of 10 within 100–500, and a lane on which one
// preview note arrives each second at the speed the play will use.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "app/game_context.h"
#include "engine/display.h"
#include "engine/engine.h"
#include "play/note_travel.h"
#include "scenes/option_window.h"
#include "scenes/window_parts.h"

namespace loom::speedSetting {
namespace {

using engine::NodePtr;
using engine::NodeRef;
namespace display = engine::display;
using namespace windowParts;

constexpr double kMinSpeed = 100, kMaxSpeed = 500, kStep = 10;
constexpr double kLineY = 1200;  // where preview notes stop, under the gear
constexpr double kLaneX = 360, kLaneTop = 300;

engine::Engine& eng() {
  return engine::Engine::current();
}

struct PreviewNote {
  NodeRef node;
  double hitTime;
};

struct State {
  NodeRef view, notes, value;
  BackLink back;
  double speed = 200;
  bool closing = false;
  // The preview: its clock runs from `resetAt`; note k appears when it passes 1000 k.
  double resetAt = 0;
  int nextNote = 0;
  std::vector<PreviewNote> moving;
  engine::FrameListeners::Id listener = 0;

  void resetPreview() {
    for (auto& n : moving)
      if (auto node = n.node.lock()) node->removeSelf();
    moving.clear();
    resetAt = eng().now();
    nextNote = 0;
  }

  void frame(double now) {
    auto layer = notes.lock();
    if (!layer || layer->dead || !(speed > 0)) return;
    const double t = now - resetAt;
    while (1000.0 * nextNote <= t) {
      auto n = display::newImage(layer.get(), "res/graphics/playScene/note.png");
      n->name = "previewNote";
      moving.push_back({n, 1000.0 * (nextNote + 1) + 500000.0 / speed});
      ++nextNote;
    }
    const double rate = noteUnitsPerMs(speed);
    for (auto& p : moving) {
      auto node = p.node.lock();
      if (!node) continue;
      // The layer is a clip box around the lane; its origin sits at the lane's centre.
      const double y = noteTravelY(kLineY, p.hitTime, t, rate);
      node->y = y - layer->y;
      // Arrived notes stop on the line, behind the gear, and are done with.
      if (y >= kLineY) node->removeSelf();
    }
    std::erase_if(moving, [](const PreviewNote& p) {
      auto n = p.node.lock();
      return !n || n->dead;
    });
  }

  void stopPreview() {
    if (listener) eng().frameListeners().remove(listener);
    listener = 0;
  }

  void show() {
    if (auto v = value.lock()) display::setText(*v, std::to_string(std::lround(speed)));
  }

  void step(double delta) {
    if (closing || !gameContext().gateOpen()) return;
    // A stored value outside the range is brought into it by the first step.
    speed = std::clamp(speed + delta, kMinSpeed, kMaxSpeed);
    gameContext().setSettingValue("noteSpeed", std::lround(speed));
    gameContext().playSFX("click_setup");
    show();
    resetPreview();
  }

  void close() {
    if (closing || !gameContext().gateOpen()) return;
    closing = true;
    gameContext().isInputEnable = false;
    stopPreview();
    if (auto v = view.lock()) fadeAway(v, 200, [] { gameContext().enableInput(300); });
    back();
  }
};

}  // namespace

OptionWindowPtr renderPlayOption(int /*sceneDepth*/) {
  const Fonts& fonts = gameContext().fonts;
  auto state = std::make_shared<State>();
  std::weak_ptr<State> weak = state;
  auto closeFn = [weak] {
    if (auto s = weak.lock()) s->close();
  };
  Window w = open("speedSetting", std::string(kOptionDir) + "background.png", 300, state, closeFn);
  state->view = w.view;
  state->back = w.back;
  if (auto v = gameContext().getSettingValue("noteSpeed"); v && v->is_number())
    state->speed = v->get<double>();

  engine::Node* root = w.view.get();
  text(root, systemText("setting_noteSpeed_header"), 360, 120, textRoom::kSpeedHead);
  text(root, systemText("setting_noteSpeed_detail"), 360, 205, textRoom::kSpeedNote);
  text(root, systemText("setting_noteSpeed_current"), 150, 560, textRoom::kSpeedLabel);
  auto value = text(root, "", 150, 640, fonts.josefin_bold, 72);
  value->name = "speedValue";
  state->value = value;
  state->show();

  auto lane = display::newImage(root, std::string(kOptionDir) + "lane.png");
  lane->x = kLaneX, lane->y = kLaneTop + lane->height / 2;
  // Notes travel inside a clip box from the lane's top down to the line.
  const double boxHeight = kLineY + 40 - kLaneTop;
  auto notes = display::newContainer(root, 160, boxHeight);
  notes->name = "previewNotes";
  notes->x = kLaneX, notes->y = kLaneTop + boxHeight / 2;
  state->notes = notes;
  auto gear = display::newImage(root, std::string(kOptionDir) + "gear.png");
  gear->x = kLaneX, gear->y = kLineY;
  gear->xScale = gear->yScale = 0.8;  // whole above the screen's bottom edge

  button(w, root, std::string(kOptionDir) + "button_up.png", 570, 600, "speedUp", [weak] {
    if (auto s = weak.lock()) s->step(kStep);
  });
  button(w, root, std::string(kOptionDir) + "button_down.png", 570, 780, "speedDown", [weak] {
    if (auto s = weak.lock()) s->step(-kStep);
  });
  button(w, root, std::string(kOptionDir) + "button_close.png", 120, gameContext().buttonPosY,
         "close", closeFn);

  state->resetPreview();
  state->listener = everyFrameWhile(w.view, [weak](double now) {
    if (auto s = weak.lock()) s->frame(now);
  });
  return w.handle;
}

}  // namespace loom::speedSetting
