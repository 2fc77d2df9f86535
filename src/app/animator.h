// Plays keyframe animations ("res/anims/<name>/": "data.anim" plus one image per layer) on the
// display: a 720 × 1280 clipping container at the centre of the screen holding a handle group in
// screen coordinates, with one image per layer, advanced by a per-frame listener.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/anim_data.h"
#include "engine/node.h"
#include "engine/timers.h"

namespace loom::animator {

class Animator : public std::enable_shared_from_this<Animator> {
 public:
  anim::Animation animation;  // layer, length, width, height, path, debugMode
  engine::NodePtr container;
  engine::NodePtr handle;
  // One entry per layer; null where the layer's image is missing.
  std::vector<engine::NodeRef> layerNodes;
  std::vector<anim::LayerState> states;
  anim::Playhead playhead;  // updateTime, timeScale, isPlaying
  std::string tag = "defaultTag";
  bool isInstance = false;
  std::function<void()> onComplete;

  // Plays once from `offset` ms, then removes the animation and runs `onComplete`.
  void instancePlay(double offset, std::function<void()> onComplete);
  // Plays from `offset` ms and stops at the end, leaving the last frame on screen.
  void play(double offset = 0);
  // Stops advancing; what is on screen stays.
  void stop();
  // Shows the animation at `time` without playing (a running playback goes on: stop first).
  void scrubbing(double time);
  // Stops and deletes the display.
  void remove();

  double updateTime() const { return playhead.updateTime; }
  bool isPlaying() const { return playhead.isPlaying; }
  bool removed() const { return removed_; }

 private:
  void start(double offset);
  void frame(double now);
  void show(double t);

  engine::FrameListeners::Id listener_ = 0;
  bool removed_ = false;
};
using AnimatorPtr = std::shared_ptr<Animator>;

// Reads `path` + "data.anim" (path like "res/anims/intro_varenne/") and builds the display,
// every layer hidden at its initial values. Null, with the reason logged, when the file is
// missing or malformed.
AnimatorPtr loadAnimator(const std::string& path, bool debugMode = false);

}  // namespace loom::animator
