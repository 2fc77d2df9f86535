/*
 * Exercises the audio engine from decoding to completion callbacks. Most tests use the headless
 * backend, where time moves only by explicit steps, so positions and fades can be checked to the
 * millisecond; others drive the mixer directly to compare samples, or open a device through SDL.
 * Sounds and streams are loaded into handles, played on numbered channels, and report their end
 * through a callback that is delivered by polling. Advancing therefore has to be followed by a
 * poll before completions are examined.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <thread>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <SDL.h>

#include "engine/audio/audio.h"
#include "engine/io/files.h"
#include "engine/log.h"

namespace {

using engine::Audio;
using engine::AudioBackend;
using engine::PlayOptions;
using engine::SoundHandle;

const std::string kFixtures = LOOM_TEST_SOURCE_DIR "/tests/fixtures/audio/";
const std::string kTone = kFixtures + "tone_1s.ogg";
const std::string kToneMono22k = kFixtures + "tone_1s_mono_22k.ogg";

// Stereo 16-bit WAV at 44100 Hz whose left sample is the frame index (mod 30000) and whose right
// sample is its negation: any sample tells the frame it came from.
std::string rampWav(int frames) {
  // RIFF fields are little-endian, so the low byte goes first: 44100, or 0xAC44, is written as 44
  // AC 00 00.
  auto put32 = [](std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  auto put16 = [](std::string& s, std::uint16_t v) {
    s.push_back(static_cast<char>(v & 0xff));
    s.push_back(static_cast<char>(v >> 8));
  };
  // A frame is two 16-bit samples, 4 bytes, so 1000 frames take 4000 bytes.
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(frames) * 4;
  std::string s = "RIFF";
  // The RIFF size leaves out its own 8-byte preamble: the 44 header bytes less 8 make 36, plus the
  // samples.
  put32(s, 36 + dataBytes);
  s += "WAVEfmt ";
  // Length of the format fields that follow: 2 + 2 + 4 + 4 + 2 + 2 = 16 bytes.
  put32(s, 16);
  put16(s, 1);  // PCM
  put16(s, 2);
  put32(s, 44100);
  put32(s, 44100 * 4);
  put16(s, 4);
  put16(s, 16);
  s += "data";
  put32(s, dataBytes);
  for (int i = 0; i < frames; ++i) {
    // Wrapping at 30000 keeps both the value and its negation within 16 bits. The ramp therefore
    // repeats about every 680 ms, and frames 30000 apart look alike.
    const auto v = static_cast<std::int16_t>(i % 30000);
    put16(s, static_cast<std::uint16_t>(v));
    put16(s, static_cast<std::uint16_t>(static_cast<std::int16_t>(-v)));
  }
  return s;
}

// Expected left output at full volume, using the 16-bit to float scale of 32768: frame 22050 gives
// about 0.673. The right side is its negation.
float rampSample(std::int64_t frame) {
  return static_cast<float>(frame % 30000) / 32768.0f;
}

// One reported end of a play: completed is true when the sound ran out by itself, false when it
// was stopped, faded out, replaced or released.
struct Completion {
  int channel = 0;
  bool completed = false;
};

// Records every completion of the plays it is handed to.
struct Recorder {
  std::vector<Completion> calls;
  // The callback keeps a pointer to this recorder, so the recorder must not move or die while a
  // play can still report.
  engine::AudioCompletion fn() {
    return [this](int channel, bool completed) { calls.push_back({channel, completed}); };
  }
};

class AudioTest : public ::testing::Test {
 protected:
  Audio audio{AudioBackend::Headless};
  Recorder rec;

  // Converts the length to frames at 44100 Hz, so 250 ms gives 11025 frames. A failed load is
  // recorded without ending the test.
  SoundHandle ramp(int ms) {
    SoundHandle h = audio.loadSoundFromMemory(rampWav(44100 * ms / 1000), "ramp");
    EXPECT_TRUE(h);
    return h;
  }
  // Moves time first and then delivers the completions that fell due, the way a game frame would.
  void step(double ms) {
    audio.advance(ms);
    audio.poll();
  }
};

TEST_F(AudioTest, DecodesOggAndWavToTheMixRate) {
  struct Case {
    std::string path;
    bool stream;
  };
  // Both files last a second; the mono one must also be resampled and doubled to stereo. Each runs
  // once as a whole decode and once as a stream, which must behave alike.
  for (const Case& c : {Case{kTone, false}, Case{kTone, true}, Case{kToneMono22k, false},
                        Case{kToneMono22k, true}}) {
    SCOPED_TRACE(c.path + (c.stream ? " stream" : " sound"));
    SoundHandle h = c.stream ? audio.loadStream(c.path) : audio.loadSound(c.path);
    ASSERT_TRUE(h);
    EXPECT_EQ(audio.durationMs(h), 1000);
    ASSERT_EQ(audio.play(h, {.channel = 4, .onComplete = rec.fn()}), 4);
    // 999 ms and then 2 more bracket the end at 1000 ms, so an error of a few milliseconds in the
    // length would show.
    step(999);
    EXPECT_TRUE(audio.isPlaying(4));
    EXPECT_EQ(audio.positionMs(4), 999);
    step(2);
    EXPECT_FALSE(audio.isPlaying(4));
    audio.release(h);
  }
  // The recorder is shared by the four cases, and each must have reported exactly once.
  ASSERT_EQ(rec.calls.size(), 4u);
  for (const Completion& c : rec.calls) EXPECT_TRUE(c.completed);

  SoundHandle wav = ramp(250);
  EXPECT_EQ(audio.durationMs(wav), 250);
}

TEST(AudioMixer, OutputFollowsVolumeAndTheMonoSourceFillsBothSides) {
  engine::Mixer mixer;
  auto pcm = engine::decodeSound(rampWav(1000));
  ASSERT_TRUE(pcm);
  SoundHandle h = mixer.addSound(std::move(*pcm));
  ASSERT_EQ(mixer.play(h, {.channel = 2}), 2);
  mixer.setVolume(2, 0.5f);
  // Output is interleaved stereo: frame i has its left sample at 2 * i and its right sample at 2 *
  // i + 1.
  std::vector<float> out(2 * 100);
  mixer.mix(out.data(), 100);
  for (int i = 0; i < 100; ++i) {
    EXPECT_FLOAT_EQ(out[2 * i], rampSample(i) * 0.5f);
    EXPECT_FLOAT_EQ(out[2 * i + 1], -rampSample(i) * 0.5f);
  }

  auto mono = engine::decodeSound(*engine::files::readFile(kToneMono22k));
  ASSERT_TRUE(mono);
  // The decoder hands out frames at the mix rate, so one second is 44100 frames whatever the rate
  // of the file.
  EXPECT_EQ(mono->frames(), 44100);
  float peak = 0;
  for (std::int64_t i = 0; i < mono->frames(); ++i) {
    EXPECT_EQ(mono->samples[2 * i], mono->samples[2 * i + 1]);
    peak = std::max(peak, std::abs(static_cast<float>(mono->samples[2 * i])));
  }
  EXPECT_GT(peak, 8000);  // a -6 dB tone: about half of full scale
}

TEST_F(AudioTest, MenuMusicFadesToHalfThenOutAndBackIn) {
  SoundHandle bgm = audio.loadStream(kTone);
  ASSERT_EQ(audio.play(bgm, {.channel = 1, .times = engine::kPlayForever, .onComplete = rec.fn()}),
            1);
  // Fades are linear in time: from 1 to 0.5 over 1500 ms, the halfway point at 750 ms is 0.75.
  audio.fadeTo(1, 0.5f, 1500);
  step(750);
  EXPECT_FLOAT_EQ(audio.volume(1), 0.75f);
  step(750);
  EXPECT_FLOAT_EQ(audio.volume(1), 0.5f);
  step(5000);
  EXPECT_TRUE(audio.isPlaying(1)) << "loops forever";
  EXPECT_TRUE(rec.calls.empty());

  // Starts from the current 0.5, so 1000 of 2000 ms leaves 0.25. Unlike a fade to a level,
  // reaching the end also stops the play, which reports as not completed.
  audio.fadeOut(1, 2000);
  step(1000);
  EXPECT_FLOAT_EQ(audio.volume(1), 0.25f);
  EXPECT_TRUE(audio.isPlaying(1));
  step(1000);
  EXPECT_FALSE(audio.isPlaying(1));
  EXPECT_FLOAT_EQ(audio.volume(1), 0.0f);
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0].channel, 1);
  EXPECT_FALSE(rec.calls[0].completed);

  // A later start fades in from the silence the fade-out left.
  ASSERT_EQ(audio.play(bgm, {.channel = 1, .times = engine::kPlayForever}), 1);
  EXPECT_EQ(audio.positionMs(1), 0);
  // The channel kept volume 0 across the new play, so half of the fade to 0.5 is 0.25; a volume
  // reset on play would break this.
  audio.fadeTo(1, 0.5f, 1500);
  step(750);
  EXPECT_FLOAT_EQ(audio.volume(1), 0.25f);
}

TEST_F(AudioTest, CompletionsArriveOnlyThroughPoll) {
  SoundHandle h = ramp(100);
  ASSERT_TRUE(audio.play(h, {.onComplete = rec.fn()}));
  // The 100 ms sound runs out here, before the stop below, so it must still report as completed.
  // Nothing is called until the poll, and a second poll must not report it again.
  audio.advance(200);
  audio.stop(0);
  EXPECT_TRUE(rec.calls.empty());
  audio.poll();
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_TRUE(rec.calls[0].completed);
  audio.poll();
  EXPECT_EQ(rec.calls.size(), 1u);
}

TEST_F(AudioTest, TwoPlaysOfOneSoundTakeTwoChannels) {
  SoundHandle tick = audio.loadSound(kTone);
  // With no channel given, a free one is chosen, so the two plays of one handle keep separate
  // positions.
  auto a = audio.play(tick, {.onComplete = rec.fn()});
  step(100);
  auto b = audio.play(tick, {.onComplete = rec.fn()});
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(audio.positionMs(*a), 100);
  EXPECT_EQ(audio.positionMs(*b), 0);
  // The first play is now at 1050 ms and over, the second at 950 ms and still sounding; the next
  // 100 ms ends that one too, which fixes the order of the reports.
  step(950);
  EXPECT_FALSE(audio.isPlaying(*a));
  EXPECT_TRUE(audio.isPlaying(*b));
  step(100);
  ASSERT_EQ(rec.calls.size(), 2u);
  EXPECT_EQ(rec.calls[0].channel, *a);
  EXPECT_EQ(rec.calls[1].channel, *b);
  EXPECT_EQ(audio.freeChannel(), 1);
}

TEST_F(AudioTest, SeekWhileIdleSetsWhereTheNextPlayStarts) {
  engine::Mixer mixer;
  SoundHandle h = mixer.addSound(*engine::decodeSound(rampWav(44100)));
  // Nothing plays this handle yet, so the position is kept for its next play: 500 ms is frame
  // 22050.
  mixer.seek(h, 500);
  ASSERT_EQ(mixer.play(h, {.channel = 1}), 1);
  EXPECT_EQ(mixer.positionMs(1), 500);
  std::vector<float> out(2 * 4);
  mixer.mix(out.data(), 4);
  EXPECT_FLOAT_EQ(out[0], rampSample(22050));
  // Index 6 is the left sample of the fourth frame, three after the start.
  EXPECT_FLOAT_EQ(out[6], rampSample(22053));
  // Only the next play: the one after starts from the beginning again.
  mixer.stop(1);
  mixer.play(h, {.channel = 1});
  EXPECT_EQ(mixer.positionMs(1), 0);
  // Seeking a playing channel moves it there.
  mixer.seekChannel(1, 250);
  mixer.mix(out.data(), 1);
  // 250 ms is frame 11025.
  EXPECT_FLOAT_EQ(out[0], rampSample(11025));

  // Streams: the same, through the decoder.
  SoundHandle music = audio.loadStream(kTone);
  audio.seek(music, 600);
  ASSERT_EQ(audio.play(music, {.channel = 5, .onComplete = rec.fn()}), 5);
  EXPECT_EQ(audio.positionMs(5), 600);
  // From 600 ms, 399 more reaches 999 and the stream still plays; 2 more pass the end. A seek
  // shortens the play but it still counts as completed.
  step(399);
  EXPECT_TRUE(audio.isPlaying(5));
  step(2);
  EXPECT_FALSE(audio.isPlaying(5));
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_TRUE(rec.calls[0].completed);
}

TEST_F(AudioTest, ResampledStreamSeeksToTheSameSoundAsTheWholeDecode) {
  auto whole = engine::decodeSound(*engine::files::readFile(kToneMono22k));
  ASSERT_TRUE(whole);
  auto stream = engine::VorbisStream::openFile(kToneMono22k);
  ASSERT_TRUE(stream);
  // The stream seeks in frames of the mix rate, not of the file, so frame 30000 lines up with
  // frame 30000 of the whole decode.
  ASSERT_TRUE(stream->seek(30000));
  std::vector<float> out(2 * 64);
  ASSERT_EQ(stream->read(out.data(), 64), 64u);
  // The tolerance absorbs the rounding to 16 bits in the whole decode.
  for (int i = 0; i < 64; ++i)
    EXPECT_NEAR(out[2 * i], whole->samples[2 * (30000 + i)] / 32767.0f, 2e-3) << i;

  // Skipped time (headless) leaves a stream where mixing would have: 300 ms = 13230 frames.
  engine::Mixer mixer;
  SoundHandle h = mixer.addStream(engine::VorbisStream::openFile(kToneMono22k));
  ASSERT_EQ(mixer.play(h, {.channel = 1}), 1);
  mixer.skip(13000);
  mixer.mix(out.data(), 30);
  // 13000 skipped, 30 mixed and 200 skipped make 13230. Mixing in between makes the second skip
  // start from a decoder that has already delivered sound.
  mixer.skip(200);
  mixer.mix(out.data(), 64);
  for (int i = 0; i < 64; ++i)
    EXPECT_NEAR(out[2 * i], whole->samples[2 * (13230 + i)] / 32767.0f, 2e-3) << i;
}

TEST_F(AudioTest, ChannelZeroActsOnEveryChannel) {
  SoundHandle h = ramp(5000);
  for (int ch : {2, 7, 32}) ASSERT_EQ(audio.play(h, {.channel = ch, .onComplete = rec.fn()}), ch);
  // Channel 0 also reaches idle channels, so channel 1 fades with the rest: halfway from 1 to 0.2
  // is 0.6.
  audio.fadeTo(0, 0.2f, 1000);
  step(500);
  for (int ch : {1, 2, 7, 32}) EXPECT_FLOAT_EQ(audio.volume(ch), 0.6f) << ch;

  audio.pause(0);
  EXPECT_TRUE(audio.isPaused(0));
  EXPECT_FALSE(audio.isPlaying(0));
  // The clock runs on while the playing channels are paused: channel 7 stays at 0.6 and 500 ms,
  // but idle channel 1 finishes its fade.
  step(500);
  EXPECT_FLOAT_EQ(audio.volume(7), 0.6f) << "a paused channel holds its fade";
  EXPECT_EQ(audio.positionMs(7), 500);
  EXPECT_FLOAT_EQ(audio.volume(1), 0.2f) << "an idle channel fades on";
  audio.resume(0);
  EXPECT_TRUE(audio.isPlaying(0));

  audio.fadeOut(0, 1500);
  step(1500);
  EXPECT_FALSE(audio.isPlaying(0));
  ASSERT_EQ(rec.calls.size(), 3u);
  for (const Completion& c : rec.calls) EXPECT_FALSE(c.completed);
}

TEST_F(AudioTest, PlaysTheGivenNumberOfTimes) {
  SoundHandle h = ramp(100);
  ASSERT_EQ(audio.play(h, {.channel = 3, .times = 3, .onComplete = rec.fn()}), 3);
  // Three rounds of 100 ms: 250 ms is 50 into the third, 299 is still playing and 301 is over. One
  // completion covers all the rounds.
  step(250);
  EXPECT_EQ(audio.positionMs(3), 50);
  step(49);
  EXPECT_TRUE(audio.isPlaying(3));
  step(2);
  EXPECT_FALSE(audio.isPlaying(3));
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_TRUE(rec.calls[0].completed);

  ASSERT_EQ(audio.play(h, {.channel = 3, .times = engine::kPlayForever}), 3);
  // A hundred full rounds and 50 ms more, so the position is reported within the round.
  step(10050);
  EXPECT_TRUE(audio.isPlaying(3));
  EXPECT_EQ(audio.positionMs(3), 50);
}

TEST_F(AudioTest, ReleaseWhilePlayingStopsAndLeavesAnInertHandle) {
  SoundHandle music = audio.loadStream(kTone);
  SoundHandle fx = audio.loadSound(kTone);
  ASSERT_TRUE(audio.play(music, {.channel = 3, .onComplete = rec.fn()}));
  auto a = audio.play(fx, {.onComplete = rec.fn()});
  auto b = audio.play(fx, {.onComplete = rec.fn()});
  step(100);
  // Releasing a handle ends all its plays: two for the effect and one for the music make the three
  // unfinished reports below.
  audio.release(fx);
  audio.release(music);
  step(16);
  EXPECT_FALSE(audio.isPlaying(0));
  ASSERT_EQ(rec.calls.size(), 3u);
  for (const Completion& c : rec.calls) EXPECT_FALSE(c.completed);
  // A released handle stays harmless to use: it has no length, refuses to play, and ignores seeks
  // and further releases.
  EXPECT_FALSE(audio.isLoaded(fx));
  EXPECT_EQ(audio.durationMs(fx), 0);
  EXPECT_FALSE(audio.play(fx));
  audio.seek(music, 100);
  audio.release(music);  // twice: nothing happens

  // The effect service frees each sound from its own completion.
  SoundHandle own = audio.loadSound(kTone);
  bool freed = false;
  // Polling must therefore cope with the handle disappearing while its own callback runs.
  ASSERT_TRUE(audio.play(own, {.onComplete = [&](int, bool) {
                           audio.release(own);
                           freed = true;
                         }}));
  step(1100);
  EXPECT_TRUE(freed);
  EXPECT_FALSE(audio.isLoaded(own));
  (void)a;
  (void)b;
}

TEST_F(AudioTest, AStreamPlaysOnOneChannelAtATime) {
  SoundHandle music = audio.loadStream(kTone);
  ASSERT_EQ(audio.play(music, {.channel = 1, .onComplete = rec.fn()}), 1);
  step(300);
  // Unlike a sound, a stream cannot play twice at once: the new play takes it from channel 1,
  // whose play reports as not completed.
  ASSERT_EQ(audio.play(music, {.channel = 2}), 2);
  step(16);
  EXPECT_FALSE(audio.isPlaying(1));
  EXPECT_TRUE(audio.isPlaying(2));
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_FALSE(rec.calls[0].completed);

  // Replacing what plays on a channel ends the old play; the volume stays.
  SoundHandle fx = ramp(500);
  // Volume belongs to the channel and not to the play, so it outlives the replacement.
  audio.setVolume(2, 0.3f);
  ASSERT_EQ(audio.play(fx, {.channel = 2}), 2);
  EXPECT_FLOAT_EQ(audio.volume(2), 0.3f);
  // Being replaced stops the stream but does not unload it.
  EXPECT_EQ(audio.durationMs(music), 1000);
}

TEST_F(AudioTest, PauseHoldsThePosition) {
  SoundHandle h = ramp(1000);
  ASSERT_EQ(audio.play(h, {.channel = 3}), 3);
  step(200);
  audio.pause(3);
  EXPECT_TRUE(audio.isPaused(3));
  EXPECT_FALSE(audio.isPlaying(3));
  EXPECT_EQ(audio.freeChannel(), 1);
  // Five times the length of the sound passes without moving it or ending it.
  step(5000);
  EXPECT_EQ(audio.positionMs(3), 200);
  audio.resume(3);
  step(300);
  EXPECT_EQ(audio.positionMs(3), 500);
}

TEST_F(AudioTest, BadInputGivesNothing) {
  engine::LogCapture capture;
  const auto dir =
      std::filesystem::temp_directory_path() / ("loom-audio-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string junk = (dir / "junk.ogg").string();
  // The text starts with the Ogg page mark, so a check of the first bytes alone would not be
  // enough to refuse it.
  ASSERT_TRUE(engine::files::writeFile(junk, "OggS but not really a vorbis file"));

  EXPECT_FALSE(audio.loadSound(kFixtures + "missing.ogg"));
  EXPECT_FALSE(audio.loadStream(kFixtures + "missing.ogg"));
  EXPECT_FALSE(audio.loadSound(junk));
  EXPECT_FALSE(audio.loadStream(junk));
  EXPECT_FALSE(audio.loadSoundFromMemory("plain text", "text"));
  EXPECT_TRUE(capture.contains("Audio: cannot open " + kFixtures + "missing.ogg"));
  EXPECT_TRUE(capture.contains("Audio: cannot decode " + junk));
  EXPECT_FALSE(audio.play(SoundHandle{}));

  SoundHandle h = ramp(100);
  // Channel 32 is accepted elsewhere in these tests, so 33 is just past the end. A bad channel is
  // refused and not replaced by a free one.
  EXPECT_FALSE(audio.play(h, {.channel = 33}));
  EXPECT_FALSE(audio.play(h, {.channel = -1}));
  // Endless plays fill the channels in rising order, leaving none for the next automatic choice,
  // which fails with a log line and steals no channel.
  for (int i = 1; i <= engine::kAudioChannels; ++i)
    ASSERT_EQ(audio.play(h, {.times = engine::kPlayForever}), i);
  EXPECT_FALSE(audio.freeChannel());
  EXPECT_FALSE(audio.play(h));
  EXPECT_TRUE(capture.contains("Audio: no free channel"));

  // Operations on channels that do not exist are ignored.
  audio.fadeTo(40, 1, 100);
  audio.stop(-3);
  EXPECT_EQ(audio.positionMs(99), 0);
  std::filesystem::remove_all(dir);
}

TEST(AudioDeviceBackend, OpensOrFallsBackWithoutCrashing) {
  // CTest runs with SDL's dummy driver: a real device thread, no sound card.
  {
    Audio audio(AudioBackend::Device);
    SoundHandle h = audio.loadSound(kTone);
    bool done = false;
    ASSERT_TRUE(audio.play(h, {.onComplete = [&](int, bool) { done = true; }}));
    // The fade, the release and the polls run against a live device thread here, so this also
    // exercises the locking between them.
    audio.fadeTo(0, 0.5f, 100);
    audio.poll();
    audio.release(h);
    audio.poll();
    EXPECT_TRUE(done);
  }
  const char* old = std::getenv("SDL_AUDIODRIVER");
  // Copied because the pointer from getenv may no longer hold after setenv changes the variable.
  const std::string saved = old ? old : "";
  // SDL finds no driver of this name, so opening the device fails and playback has to go on
  // silently, with a single log line.
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  {
    engine::LogCapture capture;
    Audio audio(AudioBackend::Device);
    EXPECT_FALSE(audio.hasDevice());
    EXPECT_EQ(capture.lines().size(), 1u);
    SoundHandle h = audio.loadSound(kTone);
    EXPECT_TRUE(audio.play(h));
    audio.poll();
    audio.poll();
  }
  if (old)
    setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
  else
    unsetenv("SDL_AUDIODRIVER");
}

TEST(AudioDeviceBackend, ALostDeviceLeavesPlaysRunningOnTheWallClock) {
  engine::LogCapture capture;
  Audio audio(AudioBackend::Device);  // SDL's dummy driver under CTest
  if (!audio.hasDevice()) GTEST_SKIP() << "no audio driver opens here";
  // Removal notices name a device, and only the one in use may trigger the fallback.
  audio.deviceRemoved(audio.deviceId() + 1);  // another device: nothing happens
  EXPECT_TRUE(audio.hasDevice());
  SoundHandle h = audio.loadSound(kTone);
  const auto channel = audio.play(h);
  ASSERT_TRUE(channel);
  audio.deviceRemoved(audio.deviceId());
  EXPECT_FALSE(audio.hasDevice());
  EXPECT_TRUE(capture.contains("Audio device lost, playing silently"));
  // The tone goes on, moved by the wall clock.
  audio.poll();
  // The polls on either side of this sleep let real time pass between them, which is what must
  // move the position once the device is gone.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  audio.poll();
  EXPECT_TRUE(audio.isPlaying(*channel));
  EXPECT_GT(audio.positionMs(*channel), 0);
}

TEST(AudioDeviceBackend, AStepMovesTheMusicAndNeverTheWallClock) {
  Audio audio(AudioBackend::Stepped);  // SDL's dummy driver under CTest
  if (!audio.hasDevice()) GTEST_SKIP() << "no audio driver opens here";
  const unsigned id = audio.deviceId();
  bool done = false;
  const auto channel =
      audio.play(audio.loadSound(kTone), {.onComplete = [&](int, bool) { done = true; }});
  ASSERT_TRUE(channel);
  // Half a second of frames in far less real time: the sound is where the clock is, and that
  // is what is heard.
  for (int i = 0; i < 30; ++i) {
    // Thirty steps of 1000 / 60 ms add up to 500 ms.
    audio.advance(1000 / 60.0);
    audio.poll();
  }
  EXPECT_NEAR(*audio.heardPositionMs(*channel), 500, 1);
  EXPECT_EQ(audio.outputLatencyMs(), 0);
  // Real time passes, but the stepped backend must leave the position at 500 ms.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  audio.poll();
  EXPECT_NEAR(*audio.heardPositionMs(*channel), 500, 1);
  // What was mixed went to the device, no more than its cap however far ahead the clock ran.
  const Uint32 queued = SDL_GetQueuedAudioSize(id);
  EXPECT_GT(queued, 0u);
  // The cap in bytes: milliseconds to frames at 44100 Hz, times two channels, times the size of a
  // float.
  EXPECT_LE(queued, engine::kSteppedQueueMs * 44100 / 1000 * 2 * sizeof(float));
  // Without its device the clock still moves the music, to its end.
  audio.deviceRemoved(id);
  EXPECT_FALSE(audio.hasDevice());
  // 31 steps add about 517 ms to the 500 already played, just past the end of the one-second tone.
  for (int i = 0; i < 31; ++i) {
    audio.advance(1000 / 60.0);
    audio.poll();
  }
  EXPECT_TRUE(done);
}

}  // namespace
