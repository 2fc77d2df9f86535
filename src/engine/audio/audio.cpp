/*
 * Joins a mixer, which holds the sounds and channels, to an optional output device, and decides
 * what moves the mixer forward. A pulling device does so by itself; otherwise time comes in
 * through poll(), by the wall clock, or through advance(), and both end in mixFrames(). Loading
 * decodes or opens the data and passes it to the mixer, which hands out the handle. Finished plays
 * collect in the mixer until poll() runs their callbacks, so poll() is needed on every backend.
 */
#include "engine/audio/audio.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "engine/audio/audio_device.h"
#include "engine/io/files.h"
#include "engine/log.h"

namespace engine {

namespace {

// A file shorter than four bytes fails the read and counts as not RIFF.
bool startsWithRiff(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char head[4] = {};
  return in.read(head, 4) && std::string_view(head, 4) == "RIFF";
}
}  // namespace

Audio::Audio(AudioBackend backend) : backend_(backend), mixer_(std::make_unique<Mixer>()) {
  if (backend_ == AudioBackend::Device) {
    std::string error;
    device_ = AudioDevice::open(*mixer_, error);
    if (!device_) log("Audio device unavailable, playing silently: " + error);
  } else if (backend_ == AudioBackend::Stepped) {
    std::string error;
    device_ = AudioDevice::openQueued(error);
    if (!device_) log("Audio device unavailable, playing silently: " + error);
  }
}

Audio::~Audio() {
  device_.reset();  // stop the device thread before the mixer goes
}

SoundHandle Audio::loadSound(const std::string& path) {
  std::optional<std::string> bytes = files::readFile(path);
  if (!bytes) {
    log("Audio: cannot open " + path);
    return {};
  }
  return loadSoundFromMemory(*bytes, path);
}

SoundHandle Audio::loadSoundFromMemory(const std::string& bytes, std::string_view name) {
  std::optional<Pcm> pcm = decodeSound(bytes);
  if (!pcm) {
    log("Audio: cannot decode " + std::string(name));
    return {};
  }
  return mixer_->addSound(std::move(*pcm));
}

SoundHandle Audio::loadStream(const std::string& path) {
  // Only regular files: opening a FIFO would block the frame.
  if (!files::isReadableFile(path)) {
    log("Audio: cannot open " + path);
    return {};
  }
  // WAV has no streaming decoder here; it is read whole and behaves the same.
  if (startsWithRiff(path)) return loadSound(path);
  std::unique_ptr<VorbisStream> stream = VorbisStream::openFile(path);
  if (!stream) {
    log("Audio: cannot decode " + path);
    return {};
  }
  return mixer_->addStream(std::move(stream));
}

SoundHandle Audio::loadStreamFromMemory(std::string bytes, std::string_view name) {
  // substr(0, 4) also accepts fewer than four bytes, so short or empty data falls through to the
  // Vorbis opener and is refused there.
  if (std::string_view(bytes).substr(0, 4) == "RIFF") return loadSoundFromMemory(bytes, name);
  std::unique_ptr<VorbisStream> stream = VorbisStream::openMemory(std::move(bytes));
  if (!stream) {
    log("Audio: cannot decode " + std::string(name));
    return {};
  }
  return mixer_->addStream(std::move(stream));
}

unsigned Audio::deviceId() const {
  return device_ ? device_->id() : 0;
}

void Audio::deviceRemoved(unsigned id) {
  if (!device_ || device_->id() != id) return;
  device_.reset();
  // Forgetting the old time makes the next poll() only set a new starting point, so the mixer does
  // not jump ahead by time the device already played.
  lastWallPoll_.reset();
  log("Audio device lost, playing silently");
}

double Audio::sinceWallPollMs() const {
  if (backend_ != AudioBackend::Device || device_ || !lastWallPoll_) return 0.0;
  const std::chrono::duration<double, std::milli> since =
      std::chrono::steady_clock::now() - *lastWallPoll_;
  return since.count();
}

double Audio::outputLatencyMs() const {
  // Without a device the next poll moves the mixer on by the wall time since the last one, so
  // what is mixed now is already that far behind.
  if (backend_ == AudioBackend::Stepped) return 0.0;
  return device_ ? device_->latencyMs() : -sinceWallPollMs();
}

std::optional<double> Audio::heardPositionMs(int channel) const {
  std::optional<double> at = mixer_->exactPositionMs(channel);
  if (!at) return at;
  // A sound that has just begun may not have reached the ear yet: mixed to 10 ms with 40 ms of
  // latency, it is reported at 0, not -30.
  if (pulledByDevice()) return std::max(0.0, *at - device_->latencyMs());
  // A paused channel does not move at the next poll, so only a playing one is carried forward by
  // the wall time.
  if (mixer_->isPlaying(channel)) *at += sinceWallPollMs();
  return at;
}

void Audio::poll() {
  if (backend_ == AudioBackend::Device && !device_) {
    const auto now = std::chrono::steady_clock::now();
    if (lastWallPoll_) {
      const std::chrono::duration<double, std::milli> elapsed = now - *lastWallPoll_;
      advancedMs_ += elapsed.count();
      // The frames due come from the total time minus the frames already mixed, so rounding errors
      // do not add up. Two steps of 16 ms are 705.6 frames each: the first gives 706, the second
      // 1411 - 706 = 705.
      mixFrames(std::llround(advancedMs_ * kMixRate / 1000.0) - advancedFrames_);
    }
    lastWallPoll_ = now;
  }
  // Callbacks run unlocked, so they may play, stop or release freely.
  for (AudioCompletionEvent& event : mixer_->takeCompletions())
    event.onComplete(event.channel, event.completed);
}

void Audio::advance(double ms) {
  if (pulledByDevice() || ms <= 0) return;
  advancedMs_ += ms;
  mixFrames(std::llround(advancedMs_ * kMixRate / 1000.0) - advancedFrames_);
}

void Audio::mixFrames(std::int64_t frames) {
  if (frames <= 0) return;
  advancedFrames_ += frames;
  const auto count = static_cast<std::size_t>(frames);
  // A batch is queued whole or not at all. The 250 ms cap is 11025 frames, so a batch of 735 is
  // mixed only while at most 10290 are waiting; otherwise it is skipped and the positions still
  // advance.
  if (device_ && backend_ == AudioBackend::Stepped &&
      device_->queueRoom(kSteppedQueueMs) >= count) {
    queued_.resize(count * 2);
    mixer_->mix(queued_.data(), count);
    device_->queue(queued_.data(), count);
    return;
  }
  mixer_->skip(count);  // nobody listens: only time moves
}

}  // namespace engine
