/*
 * Renders a song by synthesising its events one after another into a mono scratch buffer and
 * panning each into three stereo buses: dry, reverb send and delay send. The echoes feed the
 * reverb, whose output joins the dry signal. The end is then either folded into the start for a
 * loop or trimmed and faded, and only after that do tone shaping, compression and mastering run.
 * Event positions come from frameAt, so the sound lands on the frames that other callers of it
 * compute.
 */
#include "render.h"

#include <algorithm>
#include <cmath>

#include "effects.h"
#include "synth.h"
#include "voicing.h"

namespace musicgen {
namespace {

// Frequency ratio relative to pitch 60: 60 gives 1.0, 72 gives 2.0 and 48 gives 0.5.
double semitones(int pitch) {
  return std::pow(2.0, (pitch - 60) / 12.0);
}

void highPass(std::vector<float>& mono, double hz) {
  Svf f;
  f.set(hz, 0.0);
  for (auto& x : mono) x = float(f.step(x).high);
}

// Equal-power panning: pan -1 gives gains 1 and 0, the centre about 0.707 each, so loudness holds
// across the field. Sends are taken after gain and pan. Samples past the end of the buses are
// dropped.
void place(Stereo& dry, Stereo& rev, Stereo& del, size_t at, const std::vector<float>& mono,
           const Send& m, float vel, float pan) {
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

Stereo renderSong(const Song& song, double ceiling) {
  const TempoMap& map = song.map;
  const size_t body = frameAt(map, song.endStep);
  const size_t tail = size_t(3.5 * kSampleRate);
  Stereo dry(body + tail), rev(body + tail), del(body + tail);
  const Voicing voicing = voicingFor(song.recipe);
  std::vector<float> mono;
  uint64_t seed = song.recipe.seed * 7919;
  int arpIndex = 0, padIndex = 0;
  auto tone = [&](const Voice& v, const Event& e, double seconds) {
    renderTone(mono, v.patch, midiToHz(e.pitch + v.transpose), seconds, seed);
    if (v.highPassHz > 0) highPass(mono, v.highPassHz);
  };
  auto drum = [&](Drum d, const Event& e, double seconds, const DrumTone& t) {
    renderDrum(mono, d, seconds, semitones(e.pitch) * std::pow(2.0, t.tune / 12.0), seed, t);
  };
  for (const Event& e : song.events) {
    size_t at = frameAt(map, e.step);
    // Taking the length between two rounded frames makes a note end exactly where a following one
    // starts, also across a tempo change.
    double seconds = (frameMs(frameAt(map, e.step + e.len)) - frameMs(at)) / 1000.0;
    const Send& m = voicing.send(e.inst);
    float pan = m.pan;
    ++seed;
    switch (e.inst) {
      case Inst::Kick:
        drum(Drum::Kick, e, seconds, voicing.kick);
        break;
      case Inst::Snare:
        drum(Drum::Snare, e, seconds, voicing.snare);
        break;
      case Inst::Clap:
        drum(Drum::Clap, e, seconds, voicing.clap);
        break;
      case Inst::Hat:
        drum(Drum::HatClosed, e, seconds, voicing.hat);
        break;
      case Inst::OpenHat:
        drum(Drum::HatOpen, e, seconds, voicing.hat);
        break;
      case Inst::Crash:
        renderDrum(mono, Drum::Crash, seconds, 1.0, seed, voicing.crash);
        break;
      case Inst::Riser:
        renderDrum(mono, Drum::Riser, seconds, 1.0, seed);
        break;
      case Inst::Tom:
        drum(Drum::Tom, e, seconds, voicing.tom);
        // Pitch 64 sits in the centre, 61 gives -0.5 and 70 reaches full right; place clamps
        // anything beyond.
        pan = float((e.pitch - 64) / 6.0);
        break;
      case Inst::Gate:
        renderDrum(mono, Drum::Shimmer, seconds, semitones(e.pitch), seed);
        break;
      case Inst::Bass:
        tone(voicing.bass, e, seconds);
        break;
      case Inst::Pad:
        tone(voicing.pad, e, seconds);
        pan = (padIndex++ % 3 - 1) * 0.45f;
        break;
      case Inst::Stab:
        tone(voicing.stab, e, seconds);
        break;
      case Inst::Arp:
        tone(voicing.arp, e, seconds);
        pan = (arpIndex++ % 2) ? 0.35f : -0.35f;
        // arpIndex has already advanced, so this picks the notes panned left: the first, the third
        // and so on, with the bell at 0.35.
        if (voicing.sparkle && arpIndex % 2) {
          // The sparkle answers from the other side of the stereo field.
          std::vector<float> arpTone = std::move(mono);
          // tone renders into mono as well, hence the arp samples set aside above and restored for
          // the shared place call below.
          tone(voicing.bell, e, seconds);
          place(dry, rev, del, at, mono, voicing.bellSend, e.vel, -pan);
          mono = std::move(arpTone);
        }
        break;
      case Inst::Lead:
        tone(voicing.lead, e, seconds);
        break;
      case Inst::Cue:
        tone(voicing.cue, e, seconds);
        break;
    }
    place(dry, rev, del, at, mono, m, e.vel, pan);
  }
  Stereo wet(dry.frames());
  // 45 / bpm seconds is three quarters of a beat: 0.375 at 120 bpm.
  addDelay(del, wet, 45.0 / song.recipe.bpm, voicing.delayFeedback, 0.8);
  for (size_t i = 0; i < wet.frames(); ++i) {
    rev.left[i] += wet.left[i] * 0.3f;
    rev.right[i] += wet.right[i] * 0.3f;
  }
  addReverb(rev, wet, voicing.roomSize, voicing.damping, 1.0);
  for (size_t i = 0; i < dry.frames(); ++i) {
    dry.left[i] += wet.left[i];
    dry.right[i] += wet.right[i];
  }
  if (song.recipe.loop) {
    // Fold the ringing tail onto the start: the end flows into the beginning without a seam.
    for (size_t i = body; i < dry.frames(); ++i) {
      // The modulo lets a tail longer than the body wrap more than once: with a 2-second body, the
      // frame at 5 seconds lands at 1 second.
      dry.left[(i - body) % body] += dry.left[i];
      dry.right[(i - body) % body] += dry.right[i];
    }
    dry.resize(body);
  } else {
    // Trim the silent end of the tail and fade the last few milliseconds.
    size_t end = dry.frames();
    // Stops at body, so silence that belongs to the song itself is kept.
    while (end > body &&
           std::max(std::fabs(dry.left[end - 1]), std::fabs(dry.right[end - 1])) < 1e-4f)
      --end;
    dry.resize(end);
    size_t fade = std::min<size_t>(end, kSampleRate / 50);
    for (size_t i = 0; i < fade; ++i) {
      // i counts back from the end, so the last frame gets 0 and the fade spans at most 20 ms.
      float g = float(i) / fade;
      dry.left[end - 1 - i] *= g;
      dry.right[end - 1 - i] *= g;
    }
  }
  // The bus chain has memory; a loop runs it over its own end first so the seam stays smooth.
  const size_t pre = song.recipe.loop ? std::min(dry.frames(), size_t(2 * kSampleRate)) : 0;
  Stereo bus(pre + dry.frames());
  for (size_t i = 0; i < bus.frames(); ++i) {
    // A 10-second loop becomes 12 seconds: its last 2, then all of it from frame 0.
    size_t from = i < pre ? dry.frames() - pre + i : i - pre;
    bus.left[i] = dry.left[from];
    bus.right[i] = dry.right[from];
  }
  shapeTone(bus, voicing.master);
  busCompress(bus);
  master(bus, kTargetLufs, ceiling);
  // Drops the lead-in again, so the result has the length it had before the bus chain.
  for (size_t i = 0; i < dry.frames(); ++i) {
    dry.left[i] = bus.left[pre + i];
    dry.right[i] = bus.right[pre + i];
  }
  return dry;
}

}  // namespace musicgen
