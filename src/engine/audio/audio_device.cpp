/*
 * Opens SDL's default audio output and feeds it stereo float frames in one of two ways. With a
 * mixer, SDL's thread calls back and the mixer fills the block; without one, the owner asks
 * queueRoom() and pushes samples with queue(). The callback leaves its time in an atomic, from
 * which latencyMs() estimates on another thread how far the mixer is ahead of the ear.
 */
#include "engine/audio/audio_device.h"

#include <algorithm>

#include "engine/sdl/sdl_platform.h"

namespace engine {

std::unique_ptr<AudioDevice> AudioDevice::open(Mixer& mixer, std::string& error) {
  return openWith(&mixer, error);
}

std::unique_ptr<AudioDevice> AudioDevice::openQueued(std::string& error) {
  return openWith(nullptr, error);
}

std::unique_ptr<AudioDevice> AudioDevice::openWith(Mixer* mixer, std::string& error) {
  std::unique_ptr<AudioDevice> device(new AudioDevice());
  // From here on, a failed step just returns: destroying the half-built device undoes only what
  // subsystem_ and id_ record as done.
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
  if (mixer) {
    want.callback = &AudioDevice::callback;
    // The callback keeps this raw pointer. It stays valid because the object lives on the heap and
    // only its unique_ptr moves to the caller.
    want.userdata = device.get();
  }
  device->mixer_ = mixer;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the hardware wants.
  device->id_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device->id_ == 0) {
    error = SDL_GetError();
    return nullptr;
  }
  if (have.samples > 0) device->blockFrames_ = have.samples;
  if (have.freq > 0) device->rate_ = have.freq;
  // SDL opens devices paused, so the mixer pointer, block size and rate are all set before the
  // first callback can run.
  SDL_PauseAudioDevice(device->id_, 0);
  return device;
}

AudioDevice::~AudioDevice() {
  // Closing waits for a running callback, so the mixer is never touched after this.
  if (id_ != 0) SDL_CloseAudioDevice(id_);
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

namespace {
std::int64_t steadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

void AudioDevice::callback(void* device, Uint8* stream, int bytes) {
  auto* self = static_cast<AudioDevice*>(device);
  const auto frames = static_cast<std::size_t>(bytes) / (2 * sizeof(float));
  self->mixer_->mix(reinterpret_cast<float*>(stream), frames);
  // Relaxed order is enough: the time stands alone and announces no other data.
  self->lastCallbackNs_.store(steadyNs(), std::memory_order_relaxed);
}

double AudioDevice::latencyMs() const {
  const double block = 1000.0 * blockFrames_ / rate_;
  const double host = hostOutputLatencyMs();
  const std::int64_t last = lastCallbackNs_.load(std::memory_order_relaxed);
  // Before the first callback the wait is unknown, so a full block is assumed: with 1024 frames at
  // 44100 Hz, 2 * 23.2 = 46.4 ms plus the host's share.
  if (last == 0) return 2 * block + host;
  const double since = static_cast<double>(steadyNs() - last) / 1e6;
  // If the last callback was 10 ms ago, the next is due in 13.2 ms, giving 23.2 + 13.2 = 36.4 ms
  // plus the host's share. The clamp keeps a late callback from making the wait negative.
  return block + std::clamp(block - since, 0.0, block) + host;
}

std::size_t AudioDevice::queueRoom(double capMs) const {
  const auto cap = static_cast<std::size_t>(capMs * kMixRate / 1000.0);
  // SDL counts bytes, and a stereo float frame takes eight.
  const std::size_t held = SDL_GetQueuedAudioSize(id_) / (2 * sizeof(float));
  return held < cap ? cap - held : 0;
}

void AudioDevice::queue(const float* frames, std::size_t count) {
  SDL_QueueAudio(id_, frames, static_cast<Uint32>(count * 2 * sizeof(float)));
}

}  // namespace engine
