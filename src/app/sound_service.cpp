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

// Which start of the menu music is the current one: a play replaced on its channel ends late,
// as an event, and must not clear the flag of the play that replaced it.
static uint64_t& bgmPlays() {
  static uint64_t plays = 0;
  return plays;
}

void GameContext::playGameBGM() {
  if (isBGMPlaying) return;
  isBGMPlaying = true;
  const uint64_t play = ++bgmPlays();
  // Whoever stops or fades the channel, the flag follows, so the next call is heard.
  auto ended = [play](int, bool) {
    if (play == bgmPlays()) gameContext().isBGMPlaying = false;
  };
  if (!audio().play(gameBGM,
                    {.channel = kBgmChannel, .times = engine::kPlayForever, .onComplete = ended}))
    return;
  // From the channel's current volume: loud the first time, from silence after a fade-out.
  audio().fadeTo(kBgmChannel, 0.5f, 1500);
}

void GameContext::fadeOutBGM() {
  isBGMPlaying = false;
  audio().fadeOut(kBgmChannel, 2000);
}

std::optional<int> GameContext::playSFX(const std::string& id, SfxOption option) {
  if (option.loop) {
    // One copy of a loop: the scripts ask for their ambience again after every scene break.
    // The copy that sounds stays, even one on its way out, which comes back up instead.
    if (auto it = sfxLoops.find(id); it != sfxLoops.end()) {
      const int ch = it->second.channel;
      if (audio().isPlaying(ch) || audio().isPaused(ch)) {
        if (audio().volume(ch) < 1.0f) audio().fadeTo(ch, 1.0f, 300);
        return ch;
      }
      sfxLoops.erase(it);
    }
  }
  engine::SoundHandle sound = audio().loadSound(resourcePath("res/sounds/" + id + ".ogg"));
  if (!audio().isLoaded(sound)) return std::nullopt;
  auto channel = audio().play(sound, {.channel = effectChannel(),
                                      .times = option.loop ? engine::kPlayForever : 1,
                                      .onComplete = [id, sound](int, bool) {
                                        GameContext& g = gameContext();
                                        g.sfxLoadList.erase(id);
                                        if (auto it = g.sfxLoops.find(id);
                                            it != g.sfxLoops.end() && it->second.sound == sound)
                                          g.sfxLoops.erase(it);
                                        engine::Engine::current().audio().release(sound);
                                      }});
  if (!channel) {
    audio().release(sound);
    return std::nullopt;
  }
  audio().setVolume(*channel, 1.0f);
  sfxLoadList[id] = true;
  if (option.loop) sfxLoops[id] = {*channel, sound};
  return channel;
}

void GameContext::disposeAllSFX() {
  // The menu music fades with everything else; it is stopped from now on, as after fadeOutBGM.
  if (audio().isPlaying(kBgmChannel) || audio().isPaused(kBgmChannel)) isBGMPlaying = false;
  audio().fadeOut(0, 1500);
}

}  // namespace loom
