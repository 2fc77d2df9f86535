#include "engine/audio/audio_device.h"

namespace engine {

std::unique_ptr<AudioDevice> AudioDevice::open(Mixer& mixer, std::string& error) {
  std::unique_ptr<AudioDevice> device(new AudioDevice());
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return nullptr;
  }
  device->subsystem_ = true;
  SDL_AudioSpec want{};
  want.freq = kMixRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;  // ~23 ms: short callbacks, little latency for taps
  want.callback = &AudioDevice::callback;
  want.userdata = &mixer;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the hardware wants.
  device->id_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device->id_ == 0) {
    error = SDL_GetError();
    return nullptr;
  }
  SDL_PauseAudioDevice(device->id_, 0);
  return device;
}

AudioDevice::~AudioDevice() {
  // Closing waits for a running callback, so the mixer is never touched after this.
  if (id_ != 0) SDL_CloseAudioDevice(id_);
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioDevice::callback(void* mixer, Uint8* stream, int bytes) {
  const auto frames = static_cast<std::size_t>(bytes) / (2 * sizeof(float));
  static_cast<Mixer*>(mixer)->mix(reinterpret_cast<float*>(stream), frames);
}

}  // namespace engine
