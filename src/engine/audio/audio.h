// The game's audio: one object, picked at start, with the same API on both backends.
//   Device:   SDL's audio device pulls mixed frames on its own thread. When no device opens
//             (no sound card, a failing driver) it logs one line and poll() advances the mixer
//             by wall-clock time instead, so plays still end and completions still arrive.
//   Headless: no device; the frame loop calls advance(ms) with the virtual clock.
//   Stepped:  a window whose clock steps one frame per frame, however long frames really take:
//             advance(ms) mixes that much sound on the game thread and queues it on SDL's
//             device (dropped while the queue is full, as when running faster than real time),
//             so the music moves with the clock and never with the device.
// Frame loop, audio stage: advance(1000 / 60.0) on the headless backend, then poll(), which
// runs the completions on the game thread. Nothing calls game code from the audio thread.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/mixer.h"

namespace engine {

enum class AudioBackend { Device, Headless, Stepped };

// A stepped device holds at most this much sound; ahead of real time, the rest is dropped.
inline constexpr double kSteppedQueueMs = 250;

class AudioDevice;

class Audio {
 public:
  explicit Audio(AudioBackend backend);
  ~Audio();
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;

  AudioBackend backend() const { return backend_; }
  bool hasDevice() const { return device_ != nullptr; }
  unsigned deviceId() const;  // 0 without a device

  // Loading gives an empty handle (and logs a line) when the file is missing or unreadable.
  // A sound is decoded whole, so its file may be deleted right after; a stream reads its file
  // as it plays. Both accept Ogg Vorbis; sounds also accept WAV.
  SoundHandle loadSound(const std::string& path);
  SoundHandle loadSoundFromMemory(const std::string& bytes, std::string_view name);
  SoundHandle loadStream(const std::string& path);
  // A stream over file bytes held in memory: the compressed bytes stay, the PCM never does.
  SoundHandle loadStreamFromMemory(std::string bytes, std::string_view name);
  void release(SoundHandle sound) { mixer_->release(sound); }
  bool isLoaded(SoundHandle sound) const { return mixer_->isLoaded(sound); }
  int durationMs(SoundHandle sound) const { return mixer_->durationMs(sound); }
  void seek(SoundHandle sound, int ms) { mixer_->seek(sound, ms); }

  std::optional<int> play(SoundHandle sound, PlayOptions options = {}) {
    return mixer_->play(sound, std::move(options));
  }
  void stop(int channel) { mixer_->stop(channel); }
  void pause(int channel) { mixer_->pause(channel); }
  void resume(int channel) { mixer_->resume(channel); }
  void seekChannel(int channel, int ms) { mixer_->seekChannel(channel, ms); }
  void setVolume(int channel, float volume) { mixer_->setVolume(channel, volume); }
  float volume(int channel) const { return mixer_->volume(channel); }
  void fadeTo(int channel, float volume, int ms) { mixer_->fadeTo(channel, volume, ms); }
  void fadeOut(int channel, int ms) { mixer_->fadeOut(channel, ms); }
  bool isPlaying(int channel) const { return mixer_->isPlaying(channel); }
  bool isPaused(int channel) const { return mixer_->isPaused(channel); }
  int positionMs(int channel) const { return mixer_->positionMs(channel); }
  // How long until what is mixed now is heard (ms): the device's buffered output; 0 headless
  // and stepped;
  // without a device, minus the wall time since the mixer last moved on.
  double outputLatencyMs() const;
  // The position in the channel's sound that is being heard now (ms, to the frame); nothing
  // when the channel is idle. The mixer runs ahead of the ear by the output latency.
  std::optional<double> heardPositionMs(int channel) const;
  std::optional<int> freeChannel() const { return mixer_->freeChannel(); }

  // The output device with this id went away (unplugged, its server gone): the mixer goes on
  // silently on wall-clock time, as when no device opened. Other ids are ignored.
  void deviceRemoved(unsigned id);

  // Game thread, once a frame: runs the completion callbacks queued since the last poll.
  void poll();
  // Moves the mixer forward by `ms` of audio time: positions, fades and plays move exactly as
  // if mixed; samples are made only for a stepped device with room in its queue. Does nothing
  // while a device is pulling the audio.
  void advance(double ms);

 private:
  void mixFrames(std::int64_t frames);
  bool pulledByDevice() const { return device_ && backend_ == AudioBackend::Device; }
  double sinceWallPollMs() const;  // 0 unless playing silently on wall-clock time

  AudioBackend backend_;
  std::unique_ptr<Mixer> mixer_;  // fixed address: the device thread holds it
  std::unique_ptr<AudioDevice> device_;
  std::vector<float> queued_;  // stepped: one advance's samples on their way to the device
  double advancedMs_ = 0;
  std::int64_t advancedFrames_ = 0;
  std::optional<std::chrono::steady_clock::time_point> lastWallPoll_;
};

}  // namespace engine
