#include "render.h"

#include <algorithm>
#include <cmath>

#include "effects.h"
#include "synth.h"

namespace musicgen {
namespace {

struct Mix {
  float gain, pan, reverb, delay;
};

Mix mixOf(Inst inst) {
  switch (inst) {
    case Inst::Kick:
      return {0.8f, 0.0f, 0.03f, 0.0f};
    case Inst::Snare:
      return {0.5f, 0.05f, 0.22f, 0.0f};
    case Inst::Clap:
      return {0.5f, -0.05f, 0.28f, 0.0f};
    case Inst::Hat:
      return {0.34f, 0.3f, 0.08f, 0.0f};
    case Inst::OpenHat:
      return {0.28f, 0.3f, 0.12f, 0.0f};
    case Inst::Crash:
      return {0.28f, -0.3f, 0.3f, 0.0f};
    case Inst::Tom:
      return {0.45f, -0.2f, 0.2f, 0.0f};
    case Inst::Riser:
      return {0.13f, 0.0f, 0.4f, 0.0f};
    case Inst::Bass:
      return {0.3f, 0.0f, 0.0f, 0.0f};
    case Inst::Pad:
      return {0.085f, 0.0f, 0.55f, 0.0f};
    case Inst::Stab:
      return {0.09f, 0.15f, 0.3f, 0.1f};
    case Inst::Arp:
      return {0.13f, -0.35f, 0.25f, 0.3f};
    case Inst::Lead:
      return {0.32f, 0.08f, 0.25f, 0.22f};
    case Inst::Gate:
      return {0.34f, 0.0f, 0.5f, 0.15f};
    case Inst::Cue:
      return {0.36f, 0.0f, 0.25f, 0.05f};
  }
  return {0, 0, 0, 0};
}

Patch leadPatch(const std::string& name) {
  Patch p;
  if (name == "square") {
    p.wave = Wave::Square, p.unison = 2, p.detuneCents = 7, p.cutoff = 2600, p.cutoffEnv = 3400;
    p.resonance = 0.25, p.vibratoCents = 14, p.sustain = 0.65, p.decay = 0.25, p.release = 0.12;
  } else if (name == "bell") {
    p.wave = Wave::Fm, p.fmRatio = 3.5, p.fmIndex = 2.2, p.fmDecay = 0.45, p.unison = 2;
    p.detuneCents = 4, p.sustain = 0.35, p.decay = 0.5, p.release = 0.35;
  } else if (name == "pluck") {
    p.wave = Wave::Saw, p.unison = 2, p.detuneCents = 9, p.cutoff = 1400, p.cutoffEnv = 6500;
    p.filterDecay = 0.13, p.sustain = 0.35, p.decay = 0.3, p.release = 0.15;
  } else if (name == "flute") {
    p.wave = Wave::Saw, p.unison = 2, p.detuneCents = 5, p.cutoff = 2600, p.cutoffEnv = 900;
    p.vibratoCents = 22, p.vibratoRate = 5.0, p.sustain = 0.85, p.decay = 0.2, p.release = 0.12;
  } else {  // supersaw
    p.wave = Wave::Saw, p.unison = 5, p.detuneCents = 16, p.cutoff = 3200, p.cutoffEnv = 3800;
    p.filterDecay = 0.25, p.resonance = 0.15, p.vibratoCents = 10, p.sustain = 0.7, p.decay = 0.3;
    p.release = 0.16;
  }
  return p;
}

Patch padPatch(const std::string& name) {
  Patch p;
  if (name == "glass") {
    p.wave = Wave::Fm, p.fmRatio = 2.0, p.fmIndex = 0.9, p.fmDecay = 2.0, p.unison = 3;
    p.detuneCents = 8;
  } else {
    p.wave = Wave::Saw, p.unison = 4, p.detuneCents = 13, p.cutoff = 900, p.cutoffEnv = 400;
    p.filterDecay = 1.5, p.resonance = 0.1;
  }
  p.attack = 0.35, p.decay = 1.0, p.sustain = 0.8, p.release = 0.9;
  return p;
}

Patch bassPatch(const std::string& drums) {
  Patch p;
  p.wave = drums == "half" ? Wave::Square : Wave::Saw;
  p.subLevel = 0.7, p.cutoff = 260, p.cutoffEnv = 900, p.filterDecay = 0.12, p.resonance = 0.3;
  p.attack = 0.003, p.decay = 0.3, p.sustain = 0.75, p.release = 0.06;
  return p;
}

Patch stabPatch() {
  Patch p;
  p.wave = Wave::Saw, p.unison = 3, p.detuneCents = 10, p.cutoff = 1300, p.cutoffEnv = 3200;
  p.filterDecay = 0.1, p.sustain = 0.25, p.decay = 0.18, p.release = 0.12;
  return p;
}

Patch arpPatch() {
  Patch p;
  p.wave = Wave::Square, p.cutoff = 2200, p.cutoffEnv = 4000, p.filterDecay = 0.07;
  p.sustain = 0.12, p.decay = 0.14, p.release = 0.1;
  return p;
}

Patch cuePatch() {
  Patch p;
  p.wave = Wave::Fm, p.fmRatio = 4.0, p.fmIndex = 1.6, p.fmDecay = 0.2, p.sustain = 0.55;
  p.decay = 0.25, p.release = 0.2;
  return p;
}

double semitones(int pitch) {
  return std::pow(2.0, (pitch - 60) / 12.0);
}

void highPass(std::vector<float>& mono, double hz) {
  Svf f;
  f.set(hz, 0.0);
  for (auto& x : mono) x = float(f.step(x).high);
}

void place(Stereo& dry, Stereo& rev, Stereo& del, size_t at, const std::vector<float>& mono,
           const Mix& m, float vel, float pan) {
  float p = std::clamp(pan, -1.0f, 1.0f);
  float gl = std::cos((p + 1.0f) * 0.25f * 3.14159265f);
  float gr = std::sin((p + 1.0f) * 0.25f * 3.14159265f);
  float g = m.gain * vel;
  size_t n = std::min(mono.size(), dry.frames() > at ? dry.frames() - at : 0);
  for (size_t i = 0; i < n; ++i) {
    float v = mono[i] * g;
    dry.left[at + i] += v * gl;
    dry.right[at + i] += v * gr;
    if (m.reverb > 0) {
      rev.left[at + i] += v * gl * m.reverb;
      rev.right[at + i] += v * gr * m.reverb;
    }
    if (m.delay > 0) {
      del.left[at + i] += v * gl * m.delay;
      del.right[at + i] += v * gr * m.delay;
    }
  }
}

}  // namespace

size_t frameAt(const TempoMap& map, int step) {
  return size_t(std::llround(map.msAt(step) * kSampleRate / 1000.0));
}

double frameMs(size_t frame) {
  return double(frame) * 1000.0 / kSampleRate;
}

Stereo renderSong(const Song& song) {
  const TempoMap& map = song.map;
  const size_t body = frameAt(map, song.endStep);
  const size_t tail = size_t(3.5 * kSampleRate);
  Stereo dry(body + tail), rev(body + tail), del(body + tail);
  const Patch lead = leadPatch(song.recipe.lead), pad = padPatch(song.recipe.pad);
  const Patch bass = bassPatch(song.recipe.drums), stab = stabPatch(), arp = arpPatch(),
              cue = cuePatch();
  std::vector<float> mono;
  uint64_t seed = song.recipe.seed * 7919;
  int arpIndex = 0, padIndex = 0;
  for (const Event& e : song.events) {
    size_t at = frameAt(map, e.step);
    double seconds = (frameMs(frameAt(map, e.step + e.len)) - frameMs(at)) / 1000.0;
    Mix m = mixOf(e.inst);
    float pan = m.pan;
    ++seed;
    switch (e.inst) {
      case Inst::Kick:
        renderDrum(mono, Drum::Kick, seconds, semitones(e.pitch), seed);
        break;
      case Inst::Snare:
        renderDrum(mono, Drum::Snare, seconds, semitones(e.pitch), seed);
        break;
      case Inst::Clap:
        renderDrum(mono, Drum::Clap, seconds, semitones(e.pitch), seed);
        break;
      case Inst::Hat:
        renderDrum(mono, Drum::HatClosed, seconds, semitones(e.pitch), seed);
        break;
      case Inst::OpenHat:
        renderDrum(mono, Drum::HatOpen, seconds, semitones(e.pitch), seed);
        break;
      case Inst::Crash:
        renderDrum(mono, Drum::Crash, seconds, 1.0, seed);
        break;
      case Inst::Riser:
        renderDrum(mono, Drum::Riser, seconds, 1.0, seed);
        break;
      case Inst::Tom:
        renderDrum(mono, Drum::Tom, seconds, std::pow(2.0, (e.pitch - 60) / 12.0), seed);
        pan = float((e.pitch - 64) / 6.0);
        break;
      case Inst::Gate:
        renderDrum(mono, Drum::Shimmer, seconds, std::pow(2.0, (e.pitch - 60) / 12.0), seed);
        break;
      case Inst::Bass:
        renderTone(mono, bass, midiToHz(e.pitch), seconds, seed);
        break;
      case Inst::Pad:
        renderTone(mono, pad, midiToHz(e.pitch), seconds, seed);
        highPass(mono, 320);  // the pads leave the low end to the kick and the bass
        pan = (padIndex++ % 3 - 1) * 0.45f;
        break;
      case Inst::Stab:
        renderTone(mono, stab, midiToHz(e.pitch), seconds, seed);
        highPass(mono, 250);
        break;
      case Inst::Arp:
        renderTone(mono, arp, midiToHz(e.pitch), seconds, seed);
        pan = (arpIndex++ % 2) ? 0.35f : -0.35f;
        break;
      case Inst::Lead:
        renderTone(mono, lead, midiToHz(e.pitch), seconds, seed);
        break;
      case Inst::Cue:
        renderTone(mono, cue, midiToHz(e.pitch), seconds, seed);
        break;
    }
    place(dry, rev, del, at, mono, m, e.vel, pan);
  }
  Stereo wet(dry.frames());
  addDelay(del, wet, 45.0 / song.recipe.bpm, 0.38, 0.8);
  for (size_t i = 0; i < wet.frames(); ++i) {
    rev.left[i] += wet.left[i] * 0.3f;
    rev.right[i] += wet.right[i] * 0.3f;
  }
  addReverb(rev, wet, 0.8, 0.35, 1.0);
  for (size_t i = 0; i < dry.frames(); ++i) {
    dry.left[i] += wet.left[i];
    dry.right[i] += wet.right[i];
  }
  if (song.recipe.loop) {
    // Fold the ringing tail onto the start: the end flows into the beginning without a seam.
    for (size_t i = body; i < dry.frames(); ++i) {
      dry.left[(i - body) % body] += dry.left[i];
      dry.right[(i - body) % body] += dry.right[i];
    }
    dry.resize(body);
  } else {
    // Trim the silent end of the tail and fade the last few milliseconds.
    size_t end = dry.frames();
    while (end > body &&
           std::max(std::fabs(dry.left[end - 1]), std::fabs(dry.right[end - 1])) < 1e-4f)
      --end;
    dry.resize(end);
    size_t fade = std::min<size_t>(end, kSampleRate / 50);
    for (size_t i = 0; i < fade; ++i) {
      float g = float(i) / fade;
      dry.left[end - 1 - i] *= g;
      dry.right[end - 1 - i] *= g;
    }
  }
  // The bus chain has memory; a loop runs it over its own end first so the seam stays smooth.
  const size_t pre = song.recipe.loop ? std::min(dry.frames(), size_t(2 * kSampleRate)) : 0;
  Stereo bus(pre + dry.frames());
  for (size_t i = 0; i < bus.frames(); ++i) {
    size_t from = i < pre ? dry.frames() - pre + i : i - pre;
    bus.left[i] = dry.left[from];
    bus.right[i] = dry.right[from];
  }
  presence(bus);
  busCompress(bus);
  master(bus, kTargetLufs, kCeiling);
  for (size_t i = 0; i < dry.frames(); ++i) {
    dry.left[i] = bus.left[pre + i];
    dry.right[i] = bus.right[pre + i];
  }
  return dry;
}

}  // namespace musicgen
