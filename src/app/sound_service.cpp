// Menu music on channel 1 and sound effects on free channels.
#include <memory>

#include "app/game_context.h"
#include "engine/engine.h"
#include "engine/log.h"

namespace loom {
namespace {

constexpr int kBgmChannel = 1;

engine::Audio& audio() {
  return engine::Engine::current().audio();
}

// Effects keep off the low channels, which the menu music, the play and the preview use.
int effectChannel() {
  for (int ch = 9; ch <= engine::kAudioChannels; ++ch)
    if (!audio().isPlaying(ch) && !audio().isPaused(ch)) return ch;
  return 0;  // any free channel
}

}  // namespace

void GameContext::playGameBGM() {
  if (isBGMPlaying) return;
  isBGMPlaying = true;
  if (!audio().play(gameBGM, {.channel = kBgmChannel, .times = engine::kPlayForever})) return;
  // From the channel's current volume: loud the first time, from silence after a fade-out.
  audio().fadeTo(kBgmChannel, 0.5f, 1500);
}

void GameContext::fadeOutBGM() {
  isBGMPlaying = false;
  audio().fadeOut(kBgmChannel, 2000);
}

std::optional<int> GameContext::playSFX(const std::string& id, SfxOption option) {
  engine::SoundHandle sound = audio().loadSound(resourcePath("res/sounds/" + id + ".ogg"));
  if (!audio().isLoaded(sound)) return std::nullopt;
  auto channel = audio().play(sound, {.channel = effectChannel(),
                                      .times = option.loop ? engine::kPlayForever : 1,
                                      .onComplete = [id, sound](int, bool) {
                                        gameContext().sfxLoadList.erase(id);
                                        engine::Engine::current().audio().release(sound);
                                      }});
  if (!channel) {
    audio().release(sound);
    return std::nullopt;
  }
  audio().setVolume(*channel, 1.0f);
  sfxLoadList[id] = true;
  return channel;
}

void GameContext::disposeAllSFX() {
  audio().fadeOut(0, 1500);
}

}  // namespace loom
