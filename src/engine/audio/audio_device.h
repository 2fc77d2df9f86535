// SDL's audio output, pulling float stereo frames at kMixRate from a mixer on SDL's thread.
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
  ~AudioDevice();
  SDL_AudioDeviceID id() const { return id_; }
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  // How long from now until a frame mixed now is heard, in ms: the wait for the next callback,
  // which takes it, plus the block playing ahead of that one.
  double latencyMs() const;

 private:
  AudioDevice() = default;
  static void callback(void* device, Uint8* stream, int bytes);

  Mixer* mixer_ = nullptr;
  SDL_AudioDeviceID id_ = 0;
  bool subsystem_ = false;
  int blockFrames_ = 1024;
  int rate_ = kMixRate;
  std::atomic<std::int64_t> lastCallbackNs_{0};  // steady clock; 0 before the first
};

}  // namespace engine
