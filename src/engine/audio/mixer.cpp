/*
 * Plays loaded sounds on a fixed set of channels and sums them into stereo float frames. Public
 * calls take mutex_, because mixing may run on a device thread while the game changes channels;
 * private helpers such as finish() and seekLocked() expect it to be held already. mix() and skip()
 * share mixChannel(), so positions, fades, loops and endings follow one path whether or not
 * samples are made. A play that ends goes through finish(), which queues its callback for
 * takeCompletions() instead of calling it under the lock.
 */
#include "engine/audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/log.h"

namespace engine {

namespace {
// The most frames decoded from a stream in one pass; scratch_ holds twice as many floats.
constexpr std::size_t kScratchFrames = 1024;
}

// A loaded sound, either fully decoded in pcm or read through stream. Exactly one of them is used,
// and a null stream selects pcm.
struct Mixer::Sound {
  Pcm pcm;
  std::unique_ptr<VorbisStream> stream;
  std::int64_t length = 0;     // frames
  std::int64_t nextStart = 0;  // frame where the next play begins (set by a seek while idle)
  int streamChannel = 0;       // a stream has one decoder, so it plays on one channel at a time
  bool decoderBehind = false;  // skip() moved the play on without decoding
};

// Play state of one channel. Volume and a plain fade belong to the channel, not to the sound, so
// they go on while it is idle.
struct Mixer::Channel {
  int number = 0;
  Sound* sound = nullptr;  // null: idle. Valid while set: release() stops the channel first.
  // Next frame to mix, counted in output frames from the start of the sound.
  std::int64_t position = 0;
  int playsLeft = 0;  // 0: forever
  bool paused = false;
  float volume = 1.0f;
  bool fading = false;
  bool stopAtFadeEnd = false;
  float fadeFrom = 0, fadeTarget = 0;
  // In frames. fadeLength is above 0 while fading is set, because zero-length fades are applied at
  // once; mixChannel() divides by it.
  std::int64_t fadeLength = 0, fadeElapsed = 0;
  AudioCompletion onComplete;
};

Mixer::Mixer() : channels_(kAudioChannels), scratch_(kScratchFrames * 2) {
  for (int i = 0; i < kAudioChannels; ++i) channels_[i].number = i + 1;
  completions_.reserve(kAudioChannels);
}

Mixer::~Mixer() = default;

SoundHandle Mixer::addSound(Pcm pcm) {
  auto sound = std::make_unique<Sound>();
  sound->length = pcm.frames();
  sound->pcm = std::move(pcm);
  // The sound is built before locking, so the mixing thread waits only for the map insertion.
  std::lock_guard lock(mutex_);
  const std::uint32_t id = nextId_++;
  sounds_.emplace(id, std::move(sound));
  return SoundHandle{id};
}

SoundHandle Mixer::addStream(std::unique_ptr<VorbisStream> stream) {
  if (!stream) return {};
  auto sound = std::make_unique<Sound>();
  sound->length = stream->lengthFrames();
  sound->stream = std::move(stream);
  std::lock_guard lock(mutex_);
  const std::uint32_t id = nextId_++;
  sounds_.emplace(id, std::move(sound));
  return SoundHandle{id};
}

void Mixer::release(SoundHandle handle) {
  std::unique_ptr<Sound> doomed;  // freed after unlocking: big buffers, file handles
  {
    std::lock_guard lock(mutex_);
    auto it = sounds_.find(handle.id);
    if (it == sounds_.end()) return;
    // Channels hold a plain pointer to the sound, so they must let go of it before it is erased.
    // Their callbacks are told the play was cut short.
    for (Channel& ch : channels_)
      if (ch.sound == it->second.get()) finish(ch, false);
    doomed = std::move(it->second);
    sounds_.erase(it);
  }
}

bool Mixer::isLoaded(SoundHandle handle) const {
  std::lock_guard lock(mutex_);
  return sounds_.count(handle.id) != 0;
}

int Mixer::durationMs(SoundHandle handle) const {
  std::lock_guard lock(mutex_);
  auto it = sounds_.find(handle.id);
  return it == sounds_.end() ? 0 : static_cast<int>(framesToMs(it->second->length));
}

void Mixer::seek(SoundHandle handle, int ms) {
  std::lock_guard lock(mutex_);
  auto it = sounds_.find(handle.id);
  if (it == sounds_.end()) return;
  Sound* sound = it->second.get();
  const std::int64_t frame = std::clamp<std::int64_t>(msToFrames(ms), 0, sound->length);
  bool playing = false;
  // Paused channels count as playing here, and a sound on several channels moves on all of them.
  // Only an idle sound keeps the frame for its next play.
  for (Channel& ch : channels_) {
    if (ch.sound != sound) continue;
    seekLocked(ch, frame);
    playing = true;
  }
  if (!playing) sound->nextStart = frame;
}

std::optional<int> Mixer::play(SoundHandle handle, PlayOptions options) {
  std::lock_guard lock(mutex_);
  auto it = sounds_.find(handle.id);
  if (it == sounds_.end()) {
    log("Audio: no such sound to play");
    return std::nullopt;
  }
  Sound* sound = it->second.get();
  int number = options.channel;
  if (number < 0 || number > kAudioChannels) {
    log("Audio: no channel " + std::to_string(number));
    return std::nullopt;
  }
  if (number == 0) {
    for (const Channel& ch : channels_) {
      if (!ch.sound) {
        number = ch.number;
        break;
      }
    }
    if (number == 0) {
      log("Audio: no free channel");
      return std::nullopt;
    }
  }
  Channel& ch = channels_[number - 1];
  // Moving a stream to another channel ends its earlier play first, because both would pull from
  // one decoder. If that was the chosen channel, it is already idle at the next check.
  if (sound->stream && sound->streamChannel != 0)
    finish(channels_[sound->streamChannel - 1], false);
  if (ch.sound) finish(ch, false);

  ch.sound = sound;
  // A negative count becomes 0, which loops forever. The channel's volume is not reset, so a level
  // set before the play applies to it.
  ch.playsLeft = std::max(options.times, 0);
  ch.paused = false;
  ch.fading = false;
  ch.stopAtFadeEnd = false;
  ch.onComplete = std::move(options.onComplete);
  const std::int64_t start =
      options.startMs ? std::llround(*options.startMs * kMixRate / 1000.0) : sound->nextStart;
  // The remembered start serves one play and is dropped even when startMs overrides it.
  sound->nextStart = 0;
  if (sound->stream) sound->streamChannel = number;
  // Must come after ch.sound is set. It clamps the start to the sound and also rewinds a stream
  // left elsewhere by its last play.
  seekLocked(ch, start);
  return number;
}

void Mixer::stop(int channel) {
  std::lock_guard lock(mutex_);
  forChannels(channel, [&](Channel& ch) {
    if (ch.sound) finish(ch, false);
  });
}

void Mixer::pause(int channel) {
  std::lock_guard lock(mutex_);
  forChannels(channel, [](Channel& ch) {
    if (ch.sound) ch.paused = true;
  });
}

void Mixer::resume(int channel) {
  std::lock_guard lock(mutex_);
  forChannels(channel, [](Channel& ch) { ch.paused = false; });
}

void Mixer::seekChannel(int channel, int ms) {
  std::lock_guard lock(mutex_);
  forChannels(channel, [&](Channel& ch) {
    if (ch.sound) seekLocked(ch, msToFrames(ms));
  });
}

void Mixer::setVolume(int channel, float volume) {
  std::lock_guard lock(mutex_);
  volume = std::clamp(volume, 0.0f, 1.0f);
  forChannels(channel, [&](Channel& ch) {
    ch.volume = volume;
    ch.fading = false;
    // Setting a volume during a fade-out also cancels the stop, so the sound plays on.
    ch.stopAtFadeEnd = false;
  });
}

float Mixer::volume(int channel) const {
  std::lock_guard lock(mutex_);
  // Channel 0 gives no single channel and falls through to the average over all of them, idle ones
  // included. Other numbers out of range give 0.
  if (const Channel* ch = channelAt(channel)) return ch->volume;
  if (channel != 0) return 0.0f;
  float sum = 0;
  for (const Channel& ch : channels_) sum += ch.volume;
  return sum / kAudioChannels;
}

void Mixer::fadeTo(int channel, float volume, int ms) {
  std::lock_guard lock(mutex_);
  volume = std::clamp(volume, 0.0f, 1.0f);
  const std::int64_t frames = msToFrames(ms);
  forChannels(channel, [&](Channel& ch) {
    // A new fade replaces a running fade-out, starting from the volume reached so far and without
    // stopping the sound at its end.
    ch.stopAtFadeEnd = false;
    if (frames == 0) {
      ch.volume = volume;
      ch.fading = false;
      return;
    }
    ch.fading = true;
    ch.fadeFrom = ch.volume;
    ch.fadeTarget = volume;
    ch.fadeLength = frames;
    ch.fadeElapsed = 0;
  });
}

void Mixer::fadeOut(int channel, int ms) {
  std::lock_guard lock(mutex_);
  const std::int64_t frames = msToFrames(ms);
  forChannels(channel, [&](Channel& ch) {
    // An idle channel has nothing to stop, so its volume and any plain fade are left alone.
    if (!ch.sound) return;
    if (frames == 0) {
      // The channel stays at volume 0 afterwards, and play() does not raise it.
      ch.volume = 0;
      ch.fading = false;
      finish(ch, false);
      return;
    }
    ch.fading = true;
    ch.stopAtFadeEnd = true;
    ch.fadeFrom = ch.volume;
    ch.fadeTarget = 0;
    ch.fadeLength = frames;
    ch.fadeElapsed = 0;
  });
}

bool Mixer::isPlaying(int channel) const {
  std::lock_guard lock(mutex_);
  if (const Channel* ch = channelAt(channel)) return ch->sound && !ch->paused;
  if (channel != 0) return false;
  return std::any_of(channels_.begin(), channels_.end(),
                     [](const Channel& ch) { return ch.sound && !ch.paused; });
}

bool Mixer::isPaused(int channel) const {
  std::lock_guard lock(mutex_);
  if (const Channel* ch = channelAt(channel)) return ch->sound && ch->paused;
  if (channel != 0) return false;
  return std::any_of(channels_.begin(), channels_.end(),
                     [](const Channel& ch) { return ch.sound && ch.paused; });
}

int Mixer::positionMs(int channel) const {
  std::lock_guard lock(mutex_);
  const Channel* ch = channelAt(channel);
  return ch && ch->sound ? static_cast<int>(framesToMs(ch->position)) : 0;
}

std::optional<double> Mixer::exactPositionMs(int channel) const {
  std::lock_guard lock(mutex_);
  const Channel* ch = channelAt(channel);
  if (!ch || !ch->sound) return std::nullopt;
  return static_cast<double>(ch->position) * 1000.0 / kMixRate;
}

std::optional<int> Mixer::freeChannel() const {
  std::lock_guard lock(mutex_);
  for (const Channel& ch : channels_)
    if (!ch.sound) return ch.number;
  return std::nullopt;
}

std::vector<AudioCompletionEvent> Mixer::takeCompletions() {
  std::vector<AudioCompletionEvent> out;
  // Reserved before locking, and swapped in as the new queue, so the mixer gets an empty list with
  // room for one completion per channel.
  out.reserve(kAudioChannels);
  std::lock_guard lock(mutex_);
  out.swap(completions_);
  return out;
}

Mixer::Channel* Mixer::channelAt(int channel) {
  return channel >= 1 && channel <= kAudioChannels ? &channels_[channel - 1] : nullptr;
}

const Mixer::Channel* Mixer::channelAt(int channel) const {
  return channel >= 1 && channel <= kAudioChannels ? &channels_[channel - 1] : nullptr;
}

template <typename F>
void Mixer::forChannels(int channel, F&& f) {
  // Channel 0 stands for all channels; a number out of range does nothing. The caller holds the
  // lock.
  if (channel == 0) {
    for (Channel& ch : channels_) f(ch);
  } else if (Channel* ch = channelAt(channel)) {
    f(*ch);
  }
}

void Mixer::finish(Channel& ch, bool completed) {
  // Frees the stream for another channel. Decoded sounds keep streamChannel at 0, which no channel
  // number equals.
  if (ch.sound && ch.sound->streamChannel == ch.number) ch.sound->streamChannel = 0;
  ch.sound = nullptr;
  ch.position = 0;
  ch.paused = false;
  // A fade-out has done its job; a plain fade keeps running on the idle channel.
  if (ch.stopAtFadeEnd) {
    ch.stopAtFadeEnd = false;
    ch.fading = false;
  }
  // Only queued here, since this can run on the device's thread with the lock held, where a
  // callback that calls back into the mixer would block.
  if (ch.onComplete) completions_.push_back({ch.number, completed, std::move(ch.onComplete)});
  // A moved-from callback is not guaranteed to be empty, and a leftover one could be reported
  // again by a later finish.
  ch.onComplete = nullptr;
}

// Needs the lock and a channel with a sound. Position and decoder are set together here, so they
// agree when decoding resumes.
void Mixer::seekLocked(Channel& ch, std::int64_t frame) {
  Sound& sound = *ch.sound;
  frame = std::clamp<std::int64_t>(frame, 0, sound.length);
  ch.position = frame;
  if (sound.stream) {
    sound.stream->seek(frame);
    sound.decoderBehind = false;
  }
}

namespace {

// Adds `frames` frames of `src` to `out`, with the gain moving linearly from g0 by dg per frame.
template <typename T>
void addRamp(float* out, const T* src, std::size_t frames, float g0, float dg, float scale) {
  // A steady volume is the common case and needs one gain for the whole run.
  if (dg == 0.0f) {
    const float g = g0 * scale;
    for (std::size_t i = 0; i < frames * 2; ++i) out[i] += static_cast<float>(src[i]) * g;
    return;
  }
  for (std::size_t i = 0; i < frames; ++i) {
    // Computed from the index instead of summed step by step, so rounding errors do not build up
    // along the ramp.
    const float g = (g0 + dg * static_cast<float>(i)) * scale;
    out[2 * i] += static_cast<float>(src[2 * i]) * g;
    out[2 * i + 1] += static_cast<float>(src[2 * i + 1]) * g;
  }
}

}  // namespace

// Fills the request in passes, each ending at the nearest of three limits: the request itself, the
// end of a fade, or the end of the sound. Every pass therefore has one straight gain ramp, and a
// loop or a fade's end falls on its exact frame. A null out moves time only.
void Mixer::mixChannel(Channel& ch, float* out, std::size_t frames) {
  std::size_t done = 0;
  while (done < frames) {
    if (!ch.sound) {
      if (ch.fading) {  // idle channels still move through their fade
        ch.fadeElapsed =
            std::min(ch.fadeLength, ch.fadeElapsed + static_cast<std::int64_t>(frames - done));
        ch.volume = ch.fadeFrom + (ch.fadeTarget - ch.fadeFrom) *
                                      static_cast<float>(ch.fadeElapsed) /
                                      static_cast<float>(ch.fadeLength);
        if (ch.fadeElapsed >= ch.fadeLength) {
          ch.volume = ch.fadeTarget;
          ch.fading = false;
        }
      }
      return;
    }
    // A paused channel keeps its fade where it is too, unlike an idle one.
    if (ch.paused) return;
    std::size_t want = frames - done;
    if (ch.fading)
      want = std::min<std::size_t>(want, static_cast<std::size_t>(ch.fadeLength - ch.fadeElapsed));
    Sound& sound = *ch.sound;
    std::size_t got = 0;
    float g0 = ch.volume, dg = 0;
    if (ch.fading) {
      const float span = (ch.fadeTarget - ch.fadeFrom) / static_cast<float>(ch.fadeLength);
      g0 = ch.fadeFrom + span * static_cast<float>(ch.fadeElapsed);
      dg = span;
    }
    bool ended = false;
    if (!out) {  // skipping: positions move exactly, nothing is decoded
      got = std::min<std::size_t>(want, static_cast<std::size_t>(sound.length - ch.position));
      ended = ch.position + static_cast<std::int64_t>(got) >= sound.length;
      // The decoder stays put while skipping; one seek before the next real read catches up,
      // however much was skipped.
      if (sound.stream) sound.decoderBehind = true;
    } else if (sound.stream) {
      if (sound.decoderBehind) seekLocked(ch, ch.position);
      want = std::min(want, kScratchFrames);
      got = want == 0 ? 0 : sound.stream->read(scratch_.data(), want);
      addRamp(out + done * 2, scratch_.data(), got, g0, dg, 1.0f);
      // A stream shows its end only by a short read. One of exactly 2048 frames yields 1024, 1024
      // and then 0, so its end is noticed a pass later than a decoded sound's.
      ended = got < want;
    } else {
      got = std::min<std::size_t>(want, static_cast<std::size_t>(sound.length - ch.position));
      addRamp(out + done * 2, sound.pcm.samples.data() + ch.position * 2, got, g0, dg,
              1.0f / 32768.0f);
      ended = ch.position + static_cast<std::int64_t>(got) >= sound.length;
    }
    // Position 0 matters: a play started at the very end of a sound also gets no frames, but it
    // can still loop from the start.
    const bool emptyPlay = ended && ch.position == 0 && got == 0;
    ch.position += static_cast<std::int64_t>(got);
    done += got;
    if (ch.fading) {
      ch.fadeElapsed += static_cast<std::int64_t>(got);
      // Derived from the frames elapsed: from 1.0 to 0 over 441 frames, the volume after 147 is
      // 0.667.
      ch.volume = ch.fadeFrom + (ch.fadeTarget - ch.fadeFrom) * static_cast<float>(ch.fadeElapsed) /
                                    static_cast<float>(ch.fadeLength);
      if (ch.fadeElapsed >= ch.fadeLength) {
        ch.volume = ch.fadeTarget;
        ch.fading = false;
        if (ch.stopAtFadeEnd) {
          // A completed fade-out still reports false, because the sound did not reach its own end.
          finish(ch, false);
          return;
        }
      }
    }
    if (!ended) continue;
    if (emptyPlay || ch.playsLeft == 1) {
      finish(ch, true);  // an empty sound ends at once even when looping: no busy loop
      return;
    }
    // Three plays count 3, 2, 1 and finish at 1, while 0 is left alone and loops on. The loop then
    // fills the rest of the request from frame 0, so repeats join without a gap.
    if (ch.playsLeft > 1) --ch.playsLeft;
    seekLocked(ch, 0);
  }
}

void Mixer::mix(float* out, std::size_t frames) {
  std::fill(out, out + frames * 2, 0.0f);
  std::lock_guard lock(mutex_);
  for (Channel& ch : channels_) mixChannel(ch, out, frames);
  // Limited only after all channels are added: two at 0.7 sum to 1.4 and come out as 1.0.
  for (std::size_t i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

void Mixer::skip(std::size_t frames) {
  std::lock_guard lock(mutex_);
  // The null buffer makes each channel move its position, fade and play count without producing
  // samples; completions are queued as in mix().
  for (Channel& ch : channels_) mixChannel(ch, nullptr, frames);
}

}  // namespace engine
