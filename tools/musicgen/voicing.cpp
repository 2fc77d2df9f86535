#include "voicing.h"

#include <cmath>
#include <stdexcept>

#include "rng.h"

namespace musicgen {
namespace {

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

Patch bellPatch() {
  Patch p;
  p.wave = Wave::Fm, p.fmRatio = 3.0, p.fmIndex = 1.4, p.fmDecay = 0.25, p.sustain = 0.0;
  p.attack = 0.002, p.decay = 0.35, p.release = 0.4;
  return p;
}

// The mix every colour starts from: gain, pan, reverb and delay send per part.
void baseSends(Voicing& v) {
  auto set = [&](Inst i, Send s) { v.sends[size_t(i)] = s; };
  set(Inst::Kick, {0.8f, 0.0f, 0.03f, 0.0f});
  set(Inst::Snare, {0.5f, 0.05f, 0.22f, 0.0f});
  set(Inst::Clap, {0.5f, -0.05f, 0.28f, 0.0f});
  set(Inst::Hat, {0.34f, 0.3f, 0.08f, 0.0f});
  set(Inst::OpenHat, {0.28f, 0.3f, 0.12f, 0.0f});
  set(Inst::Crash, {0.28f, -0.3f, 0.3f, 0.0f});
  set(Inst::Tom, {0.45f, -0.2f, 0.2f, 0.0f});
  set(Inst::Riser, {0.13f, 0.0f, 0.4f, 0.0f});
  set(Inst::Bass, {0.3f, 0.0f, 0.0f, 0.0f});
  set(Inst::Pad, {0.085f, 0.0f, 0.55f, 0.0f});
  set(Inst::Stab, {0.09f, 0.15f, 0.3f, 0.1f});
  set(Inst::Arp, {0.13f, -0.35f, 0.25f, 0.3f});
  set(Inst::Lead, {0.32f, 0.08f, 0.25f, 0.22f});
  set(Inst::Gate, {0.34f, 0.0f, 0.5f, 0.15f});
  set(Inst::Cue, {0.36f, 0.0f, 0.25f, 0.05f});
}

void scale(Voicing& v, Inst i, float gain, float reverb = 1.0f, float delay = 1.0f) {
  Send& s = v.sends[size_t(i)];
  s.gain *= gain, s.reverb *= reverb, s.delay *= delay;
}

// Deep: sub-heavy and dark. A long, low kick that booms, a round bass with a full sub octave, a
// darker kit and pads, a lead in the lower register, the top rolled off gently.
void deep(Voicing& v) {
  v.kick = {1.5, 0.7, -2};
  v.hat = {1.0, 0.9};
  v.snare = {1.3, 0.75, -2};
  v.clap = {1.2, 0.8};
  v.bass.patch.wave = Wave::Triangle;
  v.bass.patch.subLevel = 0.8, v.bass.patch.cutoff = 180, v.bass.patch.cutoffEnv = 500;
  v.pad.patch.cutoff = 650, v.pad.highPassHz = 220;
  // Above the dark floor the hats, the arpeggio and the lead stay forward: they carry the tune.
  scale(v, Inst::Hat, 1.35f);
  scale(v, Inst::OpenHat, 1.2f);
  scale(v, Inst::Arp, 1.25f);
  scale(v, Inst::Lead, 1.15f);
  v.roomSize = 0.86, v.damping = 0.55;
  v.master.lowShelfHz = 70, v.master.lowShelfDb = 0.5;
  v.master.bodyHz = 900, v.master.bodyDb = -2.0, v.master.bodyQ = 0.7;
  v.master.presenceHz = 2600, v.master.presenceDb = 10.5;
  v.master.airHz = 7500, v.master.airDb = -6.0;
}

// Chip: thin and bright. Narrow pulses without a filter, a bass an octave up with no sub, a short
// high kick, dry; the low end cut steeply away.
void chip(Voicing& v) {
  v.kick = {0.45, 1.6, 4};
  v.hat = {0.55, 1.3};
  v.snare = {0.6, 1.4, 3};
  v.clap = {0.6, 1.4, 2};
  v.crash = {0.6, 1.3};
  v.tom = {0.6, 1.0};
  v.bass.patch.wave = Wave::Square, v.bass.patch.pulseWidth = 0.25, v.bass.patch.subLevel = 0;
  v.bass.patch.cutoff = 6000, v.bass.patch.cutoffEnv = 0, v.bass.patch.resonance = 0;
  v.bass.transpose = 12, v.bass.highPassHz = 90;
  v.lead.patch.wave = Wave::Square, v.lead.patch.pulseWidth = 0.125, v.lead.patch.unison = 1;
  v.lead.patch.cutoff = 9000, v.lead.patch.cutoffEnv = 0, v.lead.patch.resonance = 0;
  v.lead.patch.vibratoCents = 18, v.lead.patch.vibratoRate = 7.0, v.lead.patch.vibratoDelay = 0.12;
  v.lead.transpose = 12;
  v.arp.patch.pulseWidth = 0.25, v.arp.patch.cutoff = 7000, v.arp.patch.cutoffEnv = 0;
  v.pad.patch.wave = Wave::Square, v.pad.patch.pulseWidth = 0.5, v.pad.patch.unison = 2;
  v.pad.patch.detuneCents = 6, v.pad.patch.cutoff = 2400, v.pad.patch.cutoffEnv = 0;
  v.pad.highPassHz = 400;
  v.stab.patch.wave = Wave::Square, v.stab.patch.cutoff = 5000, v.stab.patch.cutoffEnv = 0;
  scale(v, Inst::Bass, 0.75f);
  scale(v, Inst::Lead, 0.6f, 0.4f, 0.6f);
  scale(v, Inst::Arp, 0.9f, 0.4f);
  scale(v, Inst::Pad, 0.7f, 0.5f);
  scale(v, Inst::Kick, 0.85f);
  v.roomSize = 0.35, v.damping = 0.2, v.delayFeedback = 0.25;
  v.master.lowCutHz = 95, v.master.lowShelfDb = 0;
  v.master.bodyHz = 300, v.master.bodyDb = -3.0;
  v.master.presenceHz = 2400, v.master.presenceDb = 4.0;
  v.master.airHz = 6000, v.master.airDb = 3.0;
}

// Airy: room and sparkle. Glassy pads up front, a bell an octave over the arpeggio, a soft round
// bass, a big room, a scooped low-mid and an open top.
void airy(Voicing& v) {
  v.sparkle = true;
  v.kick = {0.8, 0.8};
  v.hat = {1.3, 1.3};
  v.bass.patch.wave = Wave::Sine, v.bass.patch.subLevel = 0.5;
  v.pad.patch.wave = Wave::Fm, v.pad.patch.fmRatio = 3.0, v.pad.patch.fmIndex = 1.2;
  v.pad.patch.fmDecay = 3.0, v.pad.highPassHz = 500;
  v.lead.transpose = 12;
  scale(v, Inst::Pad, 1.6f, 1.3f);
  scale(v, Inst::Kick, 0.75f);
  scale(v, Inst::Bass, 0.8f);
  scale(v, Inst::Lead, 0.8f, 1.6f, 1.4f);
  scale(v, Inst::Hat, 1.1f);
  v.roomSize = 0.93, v.damping = 0.15, v.delayFeedback = 0.5;
  v.master.lowShelfHz = 150, v.master.lowShelfDb = -3.5;
  v.master.bodyHz = 320, v.master.bodyDb = -2.5, v.master.bodyQ = 0.9;
  v.master.presenceHz = 4200, v.master.presenceDb = 5.5;
  v.master.airHz = 8500, v.master.airDb = 7.0;
}

// Lo-fi: a warm low-mid, a soft worn kit, a wobbling lead, tape saturation and the top rolled off
// steeply above the presence band.
void lofi(Voicing& v) {
  v.kick = {1.2, 0.5, -1};
  v.hat = {0.9, 0.75};
  v.snare = {1.1, 0.6, -2};
  v.clap = {1.1, 0.6};
  v.crash = {0.7, 0.6};
  v.bass.patch.cutoff = 220, v.bass.patch.cutoffEnv = 400, v.bass.patch.subLevel = 0.5;
  v.lead.patch.vibratoCents = 16, v.lead.patch.vibratoRate = 1.3, v.lead.patch.vibratoDelay = 0;
  v.lead.patch.cutoff *= 0.85;
  v.pad.patch.cutoff = 1200, v.pad.highPassHz = 180;
  scale(v, Inst::Pad, 1.2f, 0.7f);
  scale(v, Inst::Hat, 1.6f);
  scale(v, Inst::Lead, 1.15f);
  scale(v, Inst::Bass, 0.75f);
  v.roomSize = 0.6, v.damping = 0.7;
  v.master.lowCutHz = 55, v.master.lowShelfHz = 100, v.master.lowShelfDb = -2.0;
  v.master.bodyHz = 850, v.master.bodyDb = 2.5, v.master.bodyQ = 0.7;
  v.master.presenceHz = 3000, v.master.presenceDb = 11.0, v.master.presenceQ = 0.7;
  v.master.airDb = 0, v.master.lowPassHz = 7200, v.master.saturation = 0.35;
}

// Drive: saturated. A lead driven into distortion, a growling mid-range bass, a punchy kit and a
// forward upper mid.
void drive(Voicing& v) {
  v.kick = {0.8, 1.3, 1};
  v.snare = {0.9, 1.2};
  v.lead.patch.drive = 3.5, v.lead.patch.cutoff *= 1.3;
  v.bass.patch.drive = 2.5, v.bass.patch.cutoff = 650, v.bass.patch.cutoffEnv = 1400;
  v.bass.patch.subLevel = 0.45, v.bass.patch.resonance = 0.45;
  v.stab.patch.drive = 2.0;
  scale(v, Inst::Lead, 0.85f, 0.7f);
  scale(v, Inst::Snare, 1.2f);
  scale(v, Inst::Clap, 1.2f);
  v.roomSize = 0.7, v.damping = 0.45;
  v.master.lowShelfHz = 110, v.master.lowShelfDb = -6.0;
  v.master.bodyHz = 1300, v.master.bodyDb = 3.0, v.master.bodyQ = 0.9;
  v.master.presenceHz = 3800, v.master.presenceDb = 6.0;
  v.master.airHz = 10000, v.master.airDb = 1.0, v.master.saturation = 0.3;
}

// Bright: wide open and thin at the bottom. Opened filters, a lighter bass, crisp hats and a lifted
// top end.
void bright(Voicing& v) {
  v.kick = {0.7, 1.4};
  v.hat = {1.1, 1.5};
  v.crash = {1.3, 1.3};
  v.lead.patch.cutoff *= 1.7, v.lead.patch.cutoffEnv *= 1.4;
  v.arp.patch.cutoff = 4500;
  v.pad.patch.cutoff = 2200, v.pad.highPassHz = 420;
  v.bass.patch.subLevel = 0.35, v.bass.patch.cutoff = 480;
  scale(v, Inst::Hat, 1.3f);
  scale(v, Inst::OpenHat, 1.2f);
  scale(v, Inst::Bass, 0.85f);
  v.master.lowCutHz = 40, v.master.lowShelfHz = 140, v.master.lowShelfDb = -6.0;
  v.master.presenceHz = 4500, v.master.presenceDb = 5.5;
  v.master.airHz = 7000, v.master.airDb = 6.5;
}

// Warm: the rounded middle ground. A little low-mid body, a slightly longer kick, a softer top.
void warm(Voicing& v) {
  v.kick = {1.15, 0.9};
  v.hat = {1.0, 0.9};
  v.pad.highPassHz = 260;
  scale(v, Inst::Pad, 1.15f);
  v.master.bodyHz = 260, v.master.bodyDb = 2.0, v.master.bodyQ = 0.7;
  v.master.airDb = 0.5;
}

// What a style leans to when the recipe names no colour.
Colour defaultColour(const TrackRecipe& r) {
  if (r.lead == "flute") return Colour::Airy;
  if (r.drums == "dnb") return Colour::Bright;
  if (r.drums == "half") return Colour::Deep;
  return Colour::Warm;
}

}  // namespace

Colour colourOf(const std::string& name) {
  if (name == "warm") return Colour::Warm;
  if (name == "bright") return Colour::Bright;
  if (name == "deep") return Colour::Deep;
  if (name == "airy") return Colour::Airy;
  if (name == "lofi") return Colour::Lofi;
  if (name == "chip") return Colour::Chip;
  if (name == "drive") return Colour::Drive;
  throw std::runtime_error("unknown colour " + name);
}

Voicing voicingFor(const TrackRecipe& recipe) {
  Voicing v;
  v.colour = recipe.colour.empty() ? defaultColour(recipe) : colourOf(recipe.colour);
  baseSends(v);
  v.bass.patch = bassPatch(recipe.drums);
  v.pad.patch = padPatch(recipe.pad);
  v.pad.highPassHz = 320;  // the pads leave the low end to the kick and the bass
  v.stab.patch = stabPatch();
  v.stab.highPassHz = 250;
  v.arp.patch = arpPatch();
  v.lead.patch = leadPatch(recipe.lead);
  v.cue.patch = cuePatch();
  v.bell.patch = bellPatch();
  v.bell.transpose = 12;
  v.bellSend = {0.07f, 0.45f, 0.6f, 0.35f};
  switch (v.colour) {
    case Colour::Warm:
      warm(v);
      break;
    case Colour::Bright:
      bright(v);
      break;
    case Colour::Deep:
      deep(v);
      break;
    case Colour::Airy:
      airy(v);
      break;
    case Colour::Lofi:
      lofi(v);
      break;
    case Colour::Chip:
      chip(v);
      break;
    case Colour::Drive:
      drive(v);
      break;
  }
  // The seed moves the equaliser's corners and gains a little: no two tracks share one curve.
  Rng rng(recipe.seed * 0x2545F4914F6CDD1Dull + 17);
  auto nudge = [&](double& hz, double spread) { hz *= std::pow(2.0, rng.range(-spread, spread)); };
  MasterTone& m = v.master;
  nudge(m.lowShelfHz, 0.4);
  nudge(m.bodyHz, 0.5);
  nudge(m.presenceHz, 0.25);
  nudge(m.airHz, 0.3);
  m.lowShelfDb += rng.range(-1.5, 1.5);
  m.bodyDb += rng.range(-1.5, 1.5);
  m.airDb += rng.range(-1.5, 1.5);
  if (m.lowPassHz > 0) nudge(m.lowPassHz, 0.2);
  if (m.lowCutHz > 0) nudge(m.lowCutHz, 0.25);
  nudge(v.bass.patch.cutoff, 0.4);
  return v;
}

}  // namespace musicgen
