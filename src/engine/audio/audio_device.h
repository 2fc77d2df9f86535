// SDL's audio output, pulling float stereo frames at kMixRate from a mixer on SDL's thread.
#pragma once

#include <SDL.h>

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

 private:
  AudioDevice() = default;
  static void callback(void* mixer, Uint8* stream, int bytes);

  SDL_AudioDeviceID id_ = 0;
  bool subsystem_ = false;
};

}  // namespace engine
