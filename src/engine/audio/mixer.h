// The game's mixer: sounds (whole PCM) and streams (decoded as they play) on numbered channels
// with per-channel volume, linear fades, pause, seek and completion events.
//
// Thread rules: every method locks one mutex, so the audio device thread may call mix() while
// the game thread calls the rest. Completions are only queued here; the owner hands them to the
// game thread (Audio::poll). Channel 0 in an operation means every channel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/audio/decoder.h"

namespace engine {

// Names one loaded sound or stream. Ids are never reused, so a released handle stays inert.
struct SoundHandle {
  std::uint32_t id = 0;
  explicit operator bool() const { return id != 0; }
  friend bool operator==(SoundHandle, SoundHandle) = default;
};

// Called on the game thread when a play ends: completed is true when the sound ran to its end
// (every repeat), false when it was stopped, faded out, replaced or released.
using AudioCompletion = std::function<void(int channel, bool completed)>;

struct PlayOptions {
  int channel = 0;  // 1..kAudioChannels; 0 takes the lowest free channel
  int times = 1;    // how many times it plays; 0 (kPlayForever) or less repeats until stopped
  AudioCompletion onComplete{};
  // Where the play starts, in ms of the sound (to the nearest frame); absent: at the start, or
  // where a seek while idle put it.
  std::optional<double> startMs{};
};

inline constexpr int kAudioChannels = 32;
inline constexpr int kPlayForever = 0;

struct AudioCompletionEvent {
  int channel = 0;
  bool completed = false;
  AudioCompletion onComplete{};
};

class Mixer {
 public:
  Mixer();
  ~Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  SoundHandle addSound(Pcm pcm);
  SoundHandle addStream(std::unique_ptr<VorbisStream> stream);
  // Stops every channel playing it, then frees it. Unknown or released handles are ignored.
  void release(SoundHandle sound);
  bool isLoaded(SoundHandle sound) const;
  int durationMs(SoundHandle sound) const;  // 0 for an unknown handle
  // Seeks the channels playing the sound; when none plays it, sets where its next play starts.
  void seek(SoundHandle sound, int ms);

  // Returns the channel, or nothing (bad handle, bad channel, no free channel). Playing on a
  // busy channel replaces what plays there; a stream already playing elsewhere moves here.
  // Any fade on the channel is cancelled; its volume stays as it was.
  std::optional<int> play(SoundHandle sound, PlayOptions options);
  void stop(int channel);
  void pause(int channel);
  void resume(int channel);
  void seekChannel(int channel, int ms);  // within the current play of that channel

  void setVolume(int channel, float volume);  // clamped to 0..1; cancels a fade
  float volume(int channel) const;            // channel 0: the mean of all channels
  // Linear fade from the current volume; idle channels fade too, paused ones hold.
  void fadeTo(int channel, float volume, int ms);
  // Fades a playing channel to silence, then stops it (completion with completed = false).
  void fadeOut(int channel, int ms);

  bool isPlaying(int channel) const;  // playing and not paused; channel 0: any
  bool isPaused(int channel) const;   // channel 0: any
  int positionMs(int channel) const;  // within the current play; 0 when idle
  // The same to the frame, for timing; nothing when the channel is idle.
  std::optional<double> exactPositionMs(int channel) const;
  std::optional<int> freeChannel() const;

  // Mixes `frames` interleaved stereo float frames into `out` (overwriting it) and moves every
  // channel, fade and play forward by that much time.
  void mix(float* out, std::size_t frames);
  // Moves time on exactly as mix() would, without producing samples (headless runs).
  void skip(std::size_t frames);
  std::vector<AudioCompletionEvent> takeCompletions();

 private:
  struct Sound;
  struct Channel;
  Channel* channelAt(int channel);
  const Channel* channelAt(int channel) const;
  template <typename F>
  void forChannels(int channel, F&& f);
  void finish(Channel& ch, bool completed);
  void seekLocked(Channel& ch, std::int64_t frame);
  void mixChannel(Channel& ch, float* out, std::size_t frames);  // out null: skip

  mutable std::mutex mutex_;
  std::unordered_map<std::uint32_t, std::unique_ptr<Sound>> sounds_;
  std::vector<Channel> channels_;  // index 0 is channel 1
  std::vector<AudioCompletionEvent> completions_;
  std::vector<float> scratch_;
  std::uint32_t nextId_ = 1;
};

}  // namespace engine
