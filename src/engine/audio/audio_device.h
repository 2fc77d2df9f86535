// SDL's audio output of float stereo frames at kMixRate: either pulled from a mixer on SDL's
// thread, or queued by the game thread (a clock that steps by frames, not by real time).
#pragma once

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "engine/audio/mixer.h"

namespace engine {

class AudioDevice {
 public:
  // Opens and starts the default device, or gives nothing and sets `error`.
  static std::unique_ptr<AudioDevice> open(Mixer& mixer, std::string& error);
  // Opens and starts the default device without a callback: it plays what queue() is given.
  static std::unique_ptr<AudioDevice> openQueued(std::string& error);
  ~AudioDevice();
  SDL_AudioDeviceID id() const { return id_; }
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  // How long from now until a frame mixed now is heard, in ms: the wait for the next callback,
  // which takes it, plus the block playing ahead of that one, plus what the host adds.
  double latencyMs() const;

  // Queued devices: how many more frames fit while the queue holds at most `capMs` of sound,
  // and adding `count` frames to what waits to be played.
  std::size_t queueRoom(double capMs) const;
  void queue(const float* frames, std::size_t count);

 private:
  AudioDevice() = default;
  static std::unique_ptr<AudioDevice> openWith(Mixer* mixer, std::string& error);
  static void callback(void* device, Uint8* stream, int bytes);

  Mixer* mixer_ = nullptr;
  SDL_AudioDeviceID id_ = 0;
  bool subsystem_ = false;
  int blockFrames_ = 1024;
  int rate_ = kMixRate;
  std::atomic<std::int64_t> lastCallbackNs_{0};  // steady clock; 0 before the first
};

}  // namespace engine
