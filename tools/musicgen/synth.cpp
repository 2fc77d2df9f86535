/*
 * Computes audio from oscillators, seeded noise and decaying envelopes. A tone sums its detuned
 * voices frame by frame, then applies optional drive and sub, a filter for waves other than sine
 * and FM, and an envelope that outlasts the note by its release. Each drum sizes its own buffer,
 * then shapes sines, filtered noise or both. Tones and drums replace whatever the output held and
 * keep phases and filters local, so no filter state carries from one call to the next. A filter
 * needs set before step, as its coefficients start at zero.
 */
#include "synth.h"

#include <algorithm>
#include <cmath>

#include "audio_buffer.h"
#include "rng.h"

namespace musicgen {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Polynomial band-limited step: removes the aliasing of the saw and square edges.
double blep(double t, double dt) {
  // Only samples within one phase step of the wrap are corrected. At phase 0 this returns -1, so
  // the saw there becomes 0, the middle of its jump; one step away the correction has faded to 0.
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

double oscillator(Wave wave, double phase, double dt, double width) {
  switch (wave) {
    case Wave::Saw:
      return 2.0 * phase - 1.0 - blep(phase, dt);
    case Wave::Square: {
      // Centred on zero whatever the duty cycle, so a narrow pulse brings no offset.
      double v = phase < width ? 1.0 : -1.0;
      v += blep(phase, dt);
      // The phase is shifted so that the falling edge at width lands on the wrap point that blep
      // corrects.
      v -= blep(std::fmod(phase + 1.0 - width, 1.0), dt);
      return v + 1.0 - 2.0 * width;
    }
    case Wave::Triangle:
      return phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
    case Wave::Sine:
    case Wave::Fm:
      return std::sin(2.0 * kPi * phase);
  }
  return 0.0;
}

double envelope(const Patch& p, double t, double noteSeconds) {
  auto held = [&](double x) {
    if (x < p.attack) return x / p.attack;
    double d = x - p.attack;
    return p.sustain + (1.0 - p.sustain) * std::exp(-d / std::max(p.decay, 1e-4));
  };
  if (t < noteSeconds) return held(t);
  // Release starts from the level reached, so a note cut off in its attack does not jump: an
  // attack of 0.1 s and a note of 0.05 s release from 0.5.
  double atRelease = held(noteSeconds);
  // With a quarter of the release as time constant, about 2% of the level (e to the -4) is left
  // when the release time is over.
  return atRelease * std::exp(-(t - noteSeconds) / std::max(p.release / 4.0, 1e-4));
}

}  // namespace

double midiToHz(double note) {
  return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

void Svf::set(double cutoffHz, double resonance) {
  // The tangent below grows without bound at half the sample rate, so the cutoff is held under it.
  cutoffHz = std::clamp(cutoffHz, 20.0, kSampleRate * 0.45);
  double g = std::tan(kPi * cutoffHz / kSampleRate);
  // The damping runs from 2 at no resonance to 0.1 at full; it never reaches 0, so ringing dies
  // away.
  k = 2.0 - 1.9 * std::clamp(resonance, 0.0, 1.0);
  // Only coefficients change here; ic1 and ic2 keep their values, so the cutoff can move during a
  // sound without restarting the filter.
  a1 = 1.0 / (1.0 + g * (g + k));
  a2 = g * a1;
  a3 = g * a2;
}

Svf::Out Svf::step(double x) {
  double v3 = x - ic2;
  double v1 = a1 * ic1 + a2 * v3;
  double v2 = ic2 + a2 * ic1 + a3 * v3;
  ic1 = 2.0 * v1 - ic1;
  ic2 = 2.0 * v2 - ic2;
  return {v2, v1, x - k * v1 - v2};
}

void renderTone(std::vector<float>& out, const Patch& p, double freq, double seconds,
                uint64_t seed) {
  const double total = seconds + p.release;
  const size_t frames = size_t(total * kSampleRate) + 1;
  out.assign(frames, 0.0f);
  Rng rng(seed);
  const int voices = std::max(1, p.unison);
  std::vector<double> phase(voices), ratio(voices);
  for (int v = 0; v < voices; ++v) {
    // Voices spread evenly to both sides: three voices at 12 cents sit at -12, 0 and +12.
    double spread = voices == 1 ? 0.0 : (2.0 * v / (voices - 1) - 1.0);
    ratio[v] = std::pow(2.0, spread * p.detuneCents / 1200.0);
    phase[v] = rng.uniform();
  }
  double subPhase = 0, fmPhase = 0;
  Svf filter;
  // Voices with random phases add roughly in power, so dividing by the square root keeps the level
  // about even: four voices are scaled by 0.5.
  const double norm = 1.0 / std::sqrt(double(voices));
  const double pw = std::clamp(p.pulseWidth, 0.05, 0.95);
  // Scales the clipping curve so that an input of 1 still comes out as 1.
  const double driveNorm = p.drive > 0 ? 1.0 / std::tanh(p.drive) : 1.0;
  for (size_t i = 0; i < frames; ++i) {
    double t = double(i) / kSampleRate;
    // Coefficients are refreshed every 16 frames to spare the exp and tan calls; frame 0 is
    // included, so the filter is set before its first step. The ceiling follows the note: 100 Hz
    // allows at most 3200 Hz.
    if (i % 16 == 0) {
      double fc = p.cutoff + p.cutoffEnv * std::exp(-t / std::max(p.filterDecay, 1e-4));
      filter.set(std::min(fc, freq * 24.0 + 800.0), p.resonance);
    }
    double vib = 1.0;
    if (p.vibratoCents > 0 && t > p.vibratoDelay) {
      double depth = std::min(1.0, (t - p.vibratoDelay) / 0.3) * p.vibratoCents;
      vib = std::pow(2.0, depth * std::sin(2.0 * kPi * p.vibratoRate * t) / 1200.0);
    }
    double f = freq * vib;
    double s = 0;
    if (p.wave == Wave::Fm) {
      double index = p.fmIndex * std::exp(-t / std::max(p.fmDecay, 1e-4));
      // Phases accumulate instead of being computed from t, so vibrato bends the pitch without
      // phase jumps.
      fmPhase += f * p.fmRatio / kSampleRate;
      fmPhase -= std::floor(fmPhase);
      double mod = index * std::sin(2.0 * kPi * fmPhase);
      for (int v = 0; v < voices; ++v) {
        phase[v] += f * ratio[v] / kSampleRate;
        phase[v] -= std::floor(phase[v]);
        s += std::sin(2.0 * kPi * phase[v] + mod);
      }
    } else {
      for (int v = 0; v < voices; ++v) {
        double dt = f * ratio[v] / kSampleRate;
        phase[v] += dt;
        phase[v] -= std::floor(phase[v]);
        s += oscillator(p.wave, phase[v], dt, pw);
      }
    }
    s *= norm;
    if (p.drive > 0) s = std::tanh(p.drive * s) * driveNorm;
    // The sub joins after the drive and so escapes its distortion, but still passes through the
    // filter where one is used.
    if (p.subLevel > 0) {
      subPhase += 0.5 * f / kSampleRate;
      subPhase -= std::floor(subPhase);
      s += p.subLevel * std::sin(2.0 * kPi * subPhase);
    }
    double y = p.wave == Wave::Fm || p.wave == Wave::Sine ? s : filter.step(s).low;
    // A 2 ms fade-in keeps even a hard attack free of a click.
    double declick = std::min(1.0, t / 0.002);
    out[i] = float(y * envelope(p, t, seconds) * declick);
  }
}

void renderDrum(std::vector<float>& out, Drum drum, double seconds, double pitch, uint64_t seed,
                const DrumTone& tone) {
  Rng rng(seed);
  Svf f1, f2;
  auto frames = [&](double s) { return size_t(s * kSampleRate) + 1; };
  const double dk = std::max(0.2, tone.decay), br = std::max(0.2, tone.bright);
  switch (drum) {
    case Drum::Kick: {
      // A long decay is the boom of a deep kit, a short one the knock of a tight kit.
      out.assign(frames(std::max(0.45, 0.16 * dk * 5.0)), 0.0f);
      double ph = 0;
      f1.set(3000 * br, 0);
      for (size_t i = 0; i < out.size(); ++i) {
        double t = double(i) / kSampleRate;
        // At pitch 1 the frequency falls from 158 Hz towards 48; pitch scales only the resting
        // note, not the sweep.
        double freq = 48.0 * pitch + 110.0 * std::exp(-t / 0.035);
        ph += freq / kSampleRate;
        double body = std::sin(2.0 * kPi * ph) * std::exp(-t / (0.16 * dk));
        double click = f1.step(rng.noise()).low * std::exp(-t / 0.004) * 0.5 * std::min(br, 2.0);
        double declick = std::min(1.0, t / 0.0008);
        out[i] = float(std::tanh(1.4 * (body + click)) * declick);
      }
      break;
    }
    case Drum::Snare: {
      out.assign(frames(0.3 * std::max(1.0, dk)), 0.0f);
      double ph = 0;
      f1.set(3200 * pitch * br, 0.3);
      f2.set(9000 * br, 0);
      for (size_t i = 0; i < out.size(); ++i) {
        double t = double(i) / kSampleRate;
        ph += (185.0 * pitch + 60.0 * std::exp(-t / 0.01)) / kSampleRate;
        // This local hides the DrumTone parameter of the same name, whose decay and brightness
        // were already read into dk and br.
        double tone = std::sin(2.0 * kPi * ph) * std::exp(-t / 0.05);
        double n = f2.step(f1.step(rng.noise()).band * 2.5).low * std::exp(-t / (0.09 * dk));
        double declick = std::min(1.0, t / 0.0008);
        out[i] = float((0.55 * tone + 0.8 * n) * declick);
      }
      break;
    }
    case Drum::Clap: {
      out.assign(frames(0.35 * std::max(1.0, dk)), 0.0f);
      f1.set(1400 * pitch * br, 0.45);
      for (size_t i = 0; i < out.size(); ++i) {
        double t = double(i) / kSampleRate;
        double burst = 0;
        // Three bursts start at 0, 9 and 18 ms; taking the loudest rather than the sum keeps the
        // envelope at or below 1. The tail sets in with the third.
        for (int b = 0; b < 3; ++b) {
          double tb = t - b * 0.009;
          if (tb >= 0) burst = std::max(burst, std::exp(-tb / 0.006));
        }
        double tail = t > 0.018 ? std::exp(-(t - 0.018) / (0.09 * dk)) : 0.0;
        double n = f1.step(rng.noise()).band * 3.0;
        double declick = std::min(1.0, t / 0.0008);
        out[i] = float(n * std::max(burst, 0.7 * tail) * declick);
      }
      break;
    }
    case Drum::HatClosed:
    case Drum::HatOpen: {
      double decay = (drum == Drum::HatClosed ? 0.03 : 0.22) * dk;
      // Six time constants leave about 0.25% at the end: at dk 1 that is 0.18 s for a closed hat
      // and 1.32 s for an open one.
      out.assign(frames(decay * 6), 0.0f);
      f1.set(7500 * pitch * br, 0.2);
      f2.set(14000 * std::max(1.0, br), 0);
      for (size_t i = 0; i < out.size(); ++i) {
        double t = double(i) / kSampleRate;
        double n = f2.step(f1.step(rng.noise()).high).low;
        double declick = std::min(1.0, t / 0.0005);
        out[i] = float(0.8 * n * std::exp(-t / decay) * declick);
      }
      break;
    }
    case Drum::Crash: {
      out.assign(frames(2.4 * std::max(1.0, dk)), 0.0f);
      f1.set(4500 * br, 0.1);
      f2.set(12000 * std::max(1.0, br), 0);
      for (size_t i = 0; i < out.size(); ++i) {
        double t = double(i) / kSampleRate;
        double n = f2.step(f1.step(rng.noise()).high).low;
        double declick = std::min(1.0, t / 0.001);
        out[i] = float(0.6 * n * std::exp(-t / (0.55 * dk)) * declick);
      }
      break;
    }
    case Drum::Tom: {
      out.assign(frames(0.4 * std::max(1.0, dk)), 0.0f);
      double ph = 0;
      for (size_t i = 0; i < out.size(); ++i) {
        double t = double(i) / kSampleRate;
        ph += (95.0 * pitch + 50.0 * std::exp(-t / 0.05)) / kSampleRate;
        double declick = std::min(1.0, t / 0.0008);
        out[i] = float(std::sin(2.0 * kPi * ph) * std::exp(-t / (0.14 * dk)) * declick);
      }
      break;
    }
    case Drum::Riser: {
      out.assign(frames(seconds + 0.05), 0.0f);
      for (size_t i = 0; i < out.size(); ++i) {
        double t = double(i) / kSampleRate;
        double x = std::min(1.0, t / seconds);
        // Cutoff and level both follow x squared, so most of the rise comes late: halfway through,
        // the cutoff is 2150 Hz on its way to 7400.
        if (i % 16 == 0) f1.set(400 + 7000 * x * x, 0.55);
        double n = f1.step(rng.noise()).band;
        double tailFade = t > seconds ? std::max(0.0, 1.0 - (t - seconds) / 0.05) : 1.0;
        out[i] = float(n * x * x * tailFade * 1.2);
      }
      break;
    }
    case Drum::Shimmer: {
      // A bright bell cluster that marks the gate lane.
      out.assign(frames(1.2), 0.0f);
      const double base = 1046.5 * pitch;
      const double partials[4] = {1.0, 1.5, 2.0, 3.0};
      for (size_t i = 0; i < out.size(); ++i) {
        double t = double(i) / kSampleRate;
        double s = 0;
        // Higher partials die sooner: the time constant is 0.35 s for the first and 0.0875 s for
        // the fourth.
        for (int k = 0; k < 4; ++k)
          s += std::sin(2.0 * kPi * base * partials[k] * t) * std::exp(-t / (0.35 / (k + 1)));
        double declick = std::min(1.0, t / 0.0008);
        out[i] = float(0.35 * s * declick);
      }
      break;
    }
  }
  // Whatever still rings at the buffer's end fades out over 5 ms instead of stopping dead.
  const size_t fade = std::min(out.size(), size_t(0.005 * kSampleRate));
  // The last sample is multiplied by 0, so the buffer ends in silence; capping fade at the
  // buffer's size keeps the index in range.
  for (size_t i = 0; i < fade; ++i) out[out.size() - 1 - i] *= float(i) / float(fade);
}

}  // namespace musicgen
