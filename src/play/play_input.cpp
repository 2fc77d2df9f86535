// Touches and keys become lane presses and releases; presses light the lanes and clap.
#include <algorithm>

#include "app/game_context.h"
#include "engine/display.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "play/key_bindings.h"
#include "play/key_config.h"
#include "play/play_scene_impl.h"

namespace loom {
namespace {

using engine::Engine;
namespace display = engine::display;

engine::Tweens& tweens() {
  return Engine::current().tweens();
}

}  // namespace

void PlayScene::buildTouchLayer() {
  touchLayer_ = display::newHitRect(screen_.get(), 360, 930, 720, 700);
  touchLayer_->name = "touchLayer";
  touchLayer_->onTouch = [this](const engine::TouchEvent& e) { return onTouch(e); };
}

bool PlayScene::onTouch(const engine::TouchEvent& e) {
  if (ended_ || !core_) return true;
  const bool lifted = e.phase == "ended" || e.phase == "cancelled";
  // A finger lifted during the pause still lets its lane go, or the lane stays held for good.
  if (paused_ && !lifted) return true;
  auto& input = Engine::current().input();
  const bool open = core_->gateOpen();
  if (e.phase == "began") {
    input.setFocus(touchLayer_.get(), e.id);
    const int lane = touchLaneAt(e.x, e.y, open);
    touchLane_[e.id] = lane;
    if (lane > 0) pressLane(lane, true, e.stamp);
  } else if (e.phase == "moved") {
    const int lane = touchLaneAt(e.x, e.y, open);
    int& current = touchLane_.try_emplace(e.id, -1).first->second;
    if (lane > 0 && lane != current) {
      if (current > 0) releaseLane(current, true);
      current = lane;
      pressLane(lane, true, e.stamp);
    }
  } else {  // ended, cancelled
    input.setFocus(nullptr, e.id);
    auto it = touchLane_.find(e.id);
    if (it != touchLane_.end()) {
      if (it->second > 0) releaseLane(it->second, true);
      touchLane_.erase(it);
    }
  }
  return true;
}

void PlayScene::installKeys() {
  const auto& platform = Engine::current().platform();
  if (!platform.isDesktop() && !platform.isSimulator) return;  // phones have no play keys
  loadKeyBindings();  // read at each play, so an edited file holds from the next one
  keyListener_ = Engine::current().input().addKeyListener(
      [this](const engine::KeyEvent& e) { return onKey(e); });
}

bool PlayScene::onKey(const engine::KeyEvent& e) {
  if (ended_ || !core_) return false;
  if (e.phase == "up") {
    if (auto lane = laneForKey(e.keyName)) {
      releaseLane(*lane, false);
      return true;
    }
    return false;
  }
  if (e.phase != "down") return false;
  const KeyAction action = keyDownAction(e.keyName, Engine::current().platform().isSimulator);
  if (paused_) {
    switch (action) {
      case KeyAction::Pause:
        // Escape on the menu is the menu's own (it resumes); during the count-in it pauses again.
        if (menuOpen_ && e.keyName == KEY_FORCE_CLEAR) return false;
        pause();
        return true;
      case KeyAction::ForceClear:
      case KeyAction::ForceFail:
      case KeyAction::ToggleAutoPlay:
      case KeyAction::ToggleClapSound:
      case KeyAction::TogglePreciseInput:
        break;
      default:
        return false;  // the pause menu's: arrows, Return, Space
    }
  }
  switch (action) {
    case KeyAction::Pause:
      pause();
      return true;
    case KeyAction::Lane:
      pressLane(*laneForKey(e.keyName), false, e.stamp);
      return true;
    case KeyAction::SpeedFactorUp:
    case KeyAction::SpeedFactorDown:
    case KeyAction::SpeedFactorReset:
      engine::log(applySpeedFactorKey(action, noteSpeedFactor_));
      return true;
    case KeyAction::ForceClear:
      recorder_.forceEnd(true);
      end(replay::ReplayEnd::ForceClear);
      return true;
    case KeyAction::ForceFail:
      recorder_.forceEnd(false);
      end(replay::ReplayEnd::ForceFail);
      return true;
    case KeyAction::ToggleAutoPlay: {
      if (watched_) return true;  // the replay says what autoplay did
      const bool on = toggleSetting("autoPlay");
      rules_.autoPlay = on;
      recorder_.autoPlay(on);
      core_->setAutoPlay(on);
      // A play the game played any part of is watched, not played, to its end.
      if (on && !isWatched(gameContext().playData)) {
        gameContext().playData.watchMode = std::string(AUTOPLAY_WATCH);
        showWatchMark();
      }
      return true;
    }
    case KeyAction::ToggleClapSound: {
      clapOn_ = toggleSetting("clapSound");
      return true;
    }
    case KeyAction::TogglePreciseInput: {
      preciseInput_ = toggleSetting("preciseInput");
      engine::log(std::string("Precise Input ") + (preciseInput_ ? "ON" : "OFF"));
      return true;
    }
    case KeyAction::None:
      break;
  }
  return false;
}

void PlayScene::pressLane(int lane, bool touch, std::optional<double> stamp) {
  // A watched replay plays its own presses.
  if (paused_ || ended_ || watched_ || lane < 1 || lane > PLAY_LANES) return;
  lightLane(lane);
  clap();
  if (!preciseInput_ || !stamp) {
    recorder_.press(lane, touch, std::nullopt);
    core_->press(lane);
    return;
  }
  // The device's time of the press, on the play clock: after the last frame's clock (the rules
  // never go back) and not after this moment; in whole microseconds, as the replay keeps it.
  const double now = clockAt(Engine::current().currentTime());
  const double at =
      replay::quantizeMs(std::clamp(clockAt(*stamp), std::min(core_->clock(), now), now));
  recorder_.press(lane, touch, at);
  core_->press(lane, at);
}

void PlayScene::lightLane(int lane) {
  LaneVisual& v = lanes_[lane];
  for (const auto& n : {v.beam, v.button, v.buttonPressed})
    if (n) tweens().cancelNode(*n);
  if (v.beam) v.beam->alpha = 1;
  if (v.buttonPressed) v.buttonPressed->alpha = 1;
  if (v.button) v.button->yScale = v.button->xScale = 0.94;
  if (v.buttonPressed) v.buttonPressed->yScale = v.buttonPressed->xScale = 0.94;
}

void PlayScene::releaseLane(int lane, bool touch) {
  if (!core_ || watched_ || lane < 1 || lane > PLAY_LANES) return;
  if (!core_->stopped()) recorder_.release(lane, touch);
  core_->release(lane);
  if (!core_->held(lane)) dimLane(lane);
}

void PlayScene::dimLane(int lane) {
  LaneVisual& v = lanes_[lane];
  for (const auto& b : {v.button, v.buttonPressed})
    if (b)
      tweens().to(
          b,
          {.to = {.xScale = 1.0, .yScale = 1.0}, .time = 150, .easing = engine::Easing::OutCubic});
  if (v.buttonPressed)
    tweens().to(v.buttonPressed,
                {.to = {.alpha = 0}, .time = 150, .easing = engine::Easing::OutCubic});
  if (v.beam) tweens().to(v.beam, {.to = {.alpha = 0}, .time = 100});
}

void PlayScene::clap() {
  if (!clapOn_) return;
  auto& audio = Engine::current().audio();
  if (!audio.isLoaded(clapSound_)) return;
  audio.stop(kClapChannel);
  audio.setVolume(kClapChannel, 1.0f);
  audio.play(clapSound_, {.channel = kClapChannel});
}

}  // namespace loom
