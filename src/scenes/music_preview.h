// The preview of the selected track on music select: its sound, its fade-out and the menu
// music's comeback belong to one preview and go with it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/audio/mixer.h"
#include "engine/timers.h"

namespace loom {

class MusicPreview {
 public:
  ~MusicPreview() { stop(); }
  // Stops the running preview, then loads and plays `trackId` from its preview start, fading
  // in and (before the window ends) out over 3000 ms; the menu music returns afterwards if the
  // screen is still music select. `onLoaded` runs when the sound is playing.
  void start(const std::string& trackId, std::function<void()> onLoaded);
  // Stops and releases the sound and cancels its pending fade and comeback.
  void stop();
  bool playing() const;

 private:
  // Callbacks hold it weakly: a sound that arrives after the screen went finds nobody.
  struct State {
    uint64_t generation = 0;
    engine::SoundHandle sound;
    engine::TimerId fadeTimer = 0;
    engine::TimerId resumeTimer = 0;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace loom
