/*
 * Renders a JSON list of sound effects to Ogg files. Every effect is a sum of layers, each a
 * waveform with its own pitch glide, envelope and pan; looped effects use steady layers whose
 * overrun is blended into the start. Optional reverb follows, and the level is set last because
 * the steps before it change the loudness. The layers of an effect draw from one random generator,
 * so their order affects the noise.
 */
#include "sfx.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "effects.h"
#include "ogg_writer.h"
#include "rng.h"
#include "synth.h"

namespace musicgen {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kEffectRmsDb = -17.0;  // loudness of the audible part of every effect

void renderLayer(Stereo& out, const nlohmann::json& l, Rng& rng) {
  const std::string wave = l.value("wave", std::string("sine"));
  const double start = l.value("start", 0.0), dur = l.at("dur").get<double>();
  const double f0 = l.value("freq", 880.0), f1 = l.value("freqEnd", f0);
  const double attack = l.value("attack", 0.002), decay = l.value("decay", dur / 3);
  const double gain = l.value("gain", 0.5), pan = l.value("pan", 0.0);
  const double cutoff = l.value("cutoff", 8000.0), q = l.value("resonance", 0.2);
  const size_t at = size_t(start * kSampleRate), n = size_t(dur * kSampleRate);
  // Layers may start and end anywhere, so the buffer grows to fit and never shrinks below an
  // earlier, longer layer.
  out.resize(std::max(out.frames(), at + n + 1));
  Svf filter;
  filter.set(cutoff, q);
  double phase = 0, modPhase = 0;
  const float gl = float(std::cos((pan + 1) * kPi / 4)), gr = float(std::sin((pan + 1) * kPi / 4));
  for (size_t i = 0; i < n; ++i) {
    double t = double(i) / kSampleRate, x = t / dur;
    // An exponential glide, even in musical intervals: from 880 to 440 Hz the midpoint is about
    // 622, not 660. Both ends must be above zero.
    double f = f0 * std::pow(f1 / f0, x);
    double dt = f / kSampleRate;
    // Accumulating the phase instead of computing it from t keeps the wave continuous while f
    // changes.
    phase += dt;
    phase -= std::floor(phase);
    double s;
    if (wave == "noise") {
      auto o = filter.step(rng.noise());
      s = l.value("band", false) ? o.band * 2.0 : o.low;
    } else if (wave == "square") {
      s = filter.step(phase < 0.5 ? 1.0 : -1.0).low;
    } else if (wave == "saw") {
      s = filter.step(2 * phase - 1).low;
    } else if (wave == "tri") {
      s = phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase;
    } else if (wave == "fm") {
      modPhase += dt * l.value("ratio", 3.0);
      modPhase -= std::floor(modPhase);
      // The modulation fades with the decay time, so the tone starts bright and moves towards a
      // plain sine.
      double idx = l.value("index", 2.0) * std::exp(-t / std::max(1e-3, decay));
      s = std::sin(2 * kPi * phase + idx * std::sin(2 * kPi * modPhase));
    } else {
      s = std::sin(2 * kPi * phase);
    }
    // An attack of 0 never reaches the division, and the decay floor of 1 ms avoids dividing by
    // zero.
    double env = t < attack ? t / attack : std::exp(-(t - attack) / std::max(1e-3, decay));
    double fadeOut = std::min(1.0, (dur - t) / 0.004);  // no click at the cut
    out.add(at + i, float(s * env * gain * fadeOut), gl, gr);
  }
}

// An ambience that loops: steady layers rendered past the loop's length, and the overrun
// crossfaded into the start, so the seam has neither a click nor a dip. Tones line up by
// themselves (a linear fade keeps them whole); pure noise needs equal power.
void renderLoop(Stereo& out, const nlohmann::json& r, Rng& rng) {
  const double overlap = r.value("crossfade", 0.5);
  double length = 0;
  bool allNoise = true;
  // l is a copy, so the changes below leave the recipe alone. length is taken before dur grows by
  // the overlap.
  for (auto l : r.at("layers")) {
    length = std::max(length, l.value("start", 0.0) + l.at("dur").get<double>());
    allNoise = allNoise && l.value("wave", std::string("sine")) == "noise";
    l["dur"] = l.at("dur").get<double>() + overlap;
    l["attack"] = 0.0;
    l["decay"] = 1e9;  // steady: any envelope would step at the seam
    renderLayer(out, l, rng);
  }
  const size_t frames = size_t(length * kSampleRate), fade = size_t(overlap * kSampleRate);
  out.resize(std::max(out.frames(), frames + fade));
  for (size_t i = 0; i < fade; ++i) {
    const double x = double(i) / double(fade);
    const double in = allNoise ? std::sin(x * kPi / 2) : x;
    const double from = allNoise ? std::cos(x * kPi / 2) : 1 - x;
    // At i = 0 the output is the frame just past the loop's end, so the jump back from the last
    // frame continues the wave; by the end of the fade the original start has taken over.
    out.left[i] = float(out.left[i] * in + out.left[frames + i] * from);
    out.right[i] = float(out.right[i] * in + out.right[frames + i] * from);
  }
  out.resize(frames);
}

// RMS over the frames that are not near silence, so a short blip and a long swell compare fairly.
double activeRmsDb(const Stereo& a) {
  double peak = measure(a).peak, sum = 0;
  size_t count = 0;
  for (size_t i = 0; i < a.frames(); ++i) {
    double m = std::max(std::fabs(a.left[i]), std::fabs(a.right[i]));
    // Frames under 5% of the peak, about 26 dB down, don't count.
    if (m < peak * 0.05) continue;
    sum += a.left[i] * a.left[i] + a.right[i] * a.right[i];
    count += 2;
  }
  return count ? 10 * std::log10(sum / count) : -200;
}

}  // namespace

std::vector<EffectResult> renderEffects(const std::string& recipePath, const std::string& outDir) {
  std::ifstream in(recipePath);
  if (!in) throw std::runtime_error("cannot read " + recipePath);
  nlohmann::json recipes = nlohmann::json::parse(in);
  std::vector<EffectResult> results;
  // Seeds follow list position: inserting an effect changes the seed of those after it, while
  // appending leaves the earlier ones alone.
  uint64_t seed = 1;
  for (const auto& r : recipes.at("effects")) {
    Stereo audio;
    Rng rng(seed++);
    if (r.value("loop", false))
      renderLoop(audio, r, rng);
    else
      for (const auto& l : r.at("layers")) renderLayer(audio, l, rng);
    double room = r.value("reverb", 0.0);
    if (room > 0) {
      audio.resize(audio.frames() + size_t(0.6 * kSampleRate));
      Stereo wet(audio.frames());
      addReverb(audio, wet, 0.5, 0.4, room);
      for (size_t i = 0; i < audio.frames(); ++i) {
        audio.left[i] += wet.left[i];
        audio.right[i] += wet.right[i];
        // Stays at 1 until 0.3 seconds before the end, then ramps down so the added 0.6-second
        // tail doesn't stop abruptly.
        double tailFade = std::min(1.0, double(audio.frames() - i) / (0.3 * kSampleRate));
        audio.left[i] *= float(tailFade);
        audio.right[i] *= float(tailFade);
      }
    }
    double target = r.value("loudness", kEffectRmsDb);
    double gain = std::pow(10.0, (target - activeRmsDb(audio)) / 20.0);
    // The peak limit wins over loudness. Going from -23 dB to a target of -17 asks for a gain of
    // about 2, but a peak of 0.5 allows only 1.7, so the effect ends up below its target.
    gain = std::min(gain, 0.85 / std::max(1e-9, measure(audio).peak));
    for (size_t i = 0; i < audio.frames(); ++i) {
      audio.left[i] *= float(gain);
      audio.right[i] *= float(gain);
    }
    const std::string id = r.at("id").get<std::string>();
    std::filesystem::path path = std::filesystem::path(outDir) / (id + ".ogg");
    // An id with slashes in it names subdirectories, which have to exist before the file is
    // opened.
    std::filesystem::create_directories(path.parent_path());
    if (!writeOgg(audio, path.string(), 0.5f))
      throw std::runtime_error("cannot write " + path.string());
    results.push_back({id, measure(audio), double(audio.frames()) / kSampleRate});
  }
  return results;
}

}  // namespace musicgen
