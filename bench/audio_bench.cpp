// Cost of mixing one second of audio (44100 frames, pulled in device-sized blocks of 1024)
// with 8 channels playing: whole sounds, streams being decoded, and the game's usual mix.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "engine/audio/mixer.h"
#include "engine/io/files.h"

namespace {

const std::string kTone =
    (std::filesystem::path(__FILE__).parent_path() / "../tests/fixtures/audio/tone_1s.ogg")
        .string();

engine::Pcm sine(int seconds) {
  engine::Pcm pcm;
  const int frames = engine::kMixRate * seconds;
  pcm.samples.resize(static_cast<size_t>(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    const auto v = static_cast<std::int16_t>(8000 * std::sin(i * 0.0627));
    pcm.samples[2 * i] = v;
    pcm.samples[2 * i + 1] = v;
  }
  return pcm;
}

void mixOneSecond(benchmark::State& state, engine::Mixer& mixer) {
  std::vector<float> out(1024 * 2);
  for (auto _ : state) {
    for (int done = 0; done < engine::kMixRate; done += 1024) {
      mixer.mix(out.data(), static_cast<size_t>(std::min(1024, engine::kMixRate - done)));
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.counters["audio_s_per_cpu_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Half the channels in a long fade, so both gain paths are measured.
void playAll(engine::Mixer& mixer, const std::vector<engine::SoundHandle>& sounds) {
  int ch = 1;
  for (engine::SoundHandle h : sounds) {
    mixer.play(h, {.channel = ch, .times = engine::kPlayForever});
    if (ch % 2 == 0) mixer.fadeTo(ch, 0.1f, 3'600'000);
    ++ch;
  }
}

void BM_Mix8Sounds(benchmark::State& state) {
  engine::Mixer mixer;
  std::vector<engine::SoundHandle> sounds;
  for (int i = 0; i < 8; ++i) sounds.push_back(mixer.addSound(sine(3)));
  playAll(mixer, sounds);
  mixOneSecond(state, mixer);
}
BENCHMARK(BM_Mix8Sounds)->Unit(benchmark::kMicrosecond);

void BM_Mix8Streams(benchmark::State& state) {
  engine::Mixer mixer;
  std::vector<engine::SoundHandle> sounds;
  for (int i = 0; i < 8; ++i)
    sounds.push_back(mixer.addStream(engine::VorbisStream::openFile(kTone)));
  playAll(mixer, sounds);
  mixOneSecond(state, mixer);
}
BENCHMARK(BM_Mix8Streams)->Unit(benchmark::kMicrosecond);

// Menu or track music streamed, seven effects in memory.
void BM_Mix1Stream7Sounds(benchmark::State& state) {
  engine::Mixer mixer;
  std::vector<engine::SoundHandle> sounds{mixer.addStream(engine::VorbisStream::openFile(kTone))};
  for (int i = 0; i < 7; ++i) sounds.push_back(mixer.addSound(sine(3)));
  playAll(mixer, sounds);
  mixOneSecond(state, mixer);
}
BENCHMARK(BM_Mix1Stream7Sounds)->Unit(benchmark::kMicrosecond);

}  // namespace
