/*
 * Plays a section of a track in place of the background music, then brings that music back.
 * Loading ends in a callback, so each start takes a generation number that stop has just raised,
 * and a sound arriving with an old number is released unplayed.
 */
#include "scenes/music_preview.h"

#include <algorithm>

#include "app/game_context.h"
#include "content/resource_manager.h"
#include "content/track_catalog.h"
#include "engine/engine.h"
#include "scenes/music_select.h"

namespace loom {
namespace {

constexpr int kFadeMs = 3000;

engine::Engine& eng() {
  return engine::Engine::current();
}

}  // namespace

void MusicPreview::stop() {
  State& s = *state_;
  // Raised before the engine check, so pending loads become outdated in any case.
  ++s.generation;
  if (!engine::Engine::running()) return;
  if (s.fadeTimer) eng().timers().cancel(s.fadeTimer);
  if (s.resumeTimer) eng().timers().cancel(s.resumeTimer);
  s.fadeTimer = s.resumeTimer = 0;
  if (s.sound) {
    eng().audio().stop(kPreviewChannel);
    eng().audio().release(s.sound);
    s.sound = {};
  }
}

bool MusicPreview::playing() const {
  return state_->sound && eng().audio().isPlaying(kPreviewChannel);
}

void MusicPreview::start(const std::string& trackId, std::function<void()> onLoaded) {
  stop();
  gameContext().fadeOutBGM();
  const TrackRecord* record = trackData().find(trackId);
  if (!record) return;
  const int from = record->preview[0];
  // A section that ends before it starts counts as length 0.
  const int length = std::max(0, record->preview[1] - record->preview[0]);
  const uint64_t mine = state_->generation;
  std::weak_ptr<State> weak = state_;
  resourceManager::loadDecryptSound(
      trackId, [weak, mine, from, length, onLoaded](engine::SoundHandle sound) {
        auto& audio = eng().audio();
        auto s = weak.lock();
        // A newer selection (or leaving) came first: this sound is nobody's.
        if (!s || mine != s->generation) {
          audio.release(sound);
          return;
        }
        // Stored before play, so stop can release the sound even if playing fails.
        s->sound = sound;
        audio.seek(sound, from);
        audio.setVolume(kPreviewChannel, 0);
        if (!audio.play(sound, {.channel = kPreviewChannel})) return;
        audio.fadeTo(kPreviewChannel, 1, kFadeMs);
        // With a length of 15000 the fade-out starts at 12000 and the background music may return
        // at 15000. Sections shorter than kFadeMs start fading out at once.
        s->fadeTimer = eng().timers().performWithDelay(std::max(0, length - kFadeMs), [weak] {
          auto s = weak.lock();
          if (!s) return;
          s->fadeTimer = 0;
          eng().audio().fadeOut(kPreviewChannel, kFadeMs);
          s->resumeTimer = eng().timers().performWithDelay(kFadeMs, [weak] {
            auto s = weak.lock();
            if (!s) return;
            s->resumeTimer = 0;
            if (gameContext().curScene == "musicSelect") gameContext().playGameBGM();
          });
        });
        if (onLoaded) onLoaded();
      });
}

}  // namespace loom
