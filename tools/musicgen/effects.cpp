/*
 * Processes whole stereo tracks of float samples. Reverb and delay read a send and add their wet
 * signal to an output that must be at least as long. Tone shaping and bus compression take their
 * working level from measure, so they adapt to the track's own loudness. Mastering cuts the lowest
 * rumble, then searches for the gain that meets a loudness target after limiting. Filter and delay
 * state lasts for one call, so a track can't be passed in blocks.
 */
#include "effects.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

#include "biquad.h"
#include "loudness.h"

namespace musicgen {
namespace {

struct Comb {
  std::vector<float> buf;
  size_t pos = 0;
  float store = 0;
  // The slot is read before it is overwritten, so the length of buf, which must not be zero, is
  // the delay in frames. Feedback passes through a one-pole low-pass in store: more damp makes
  // treble die sooner.
  float process(float x, float feedback, float damp) {
    float y = buf[pos];
    store = y * (1 - damp) + store * damp;
    buf[pos] = x + store * feedback;
    if (++pos == buf.size()) pos = 0;
    return y;
  }
};

struct Allpass {
  std::vector<float> buf;
  size_t pos = 0;
  float process(float x) {
    float b = buf[pos];
    float y = -x + b;
    buf[pos] = x + b * 0.5f;
    if (++pos == buf.size()) pos = 0;
    return y;
  }
};

// Eight combs in parallel are summed into the decaying tail, then four allpasses in series thicken
// it. Spread lengthens every line, so the right tail differs from the left.
void reverbChannel(const std::vector<float>& in, std::vector<float>& out, int spread,
                   double roomSize, double damping, double wet) {
  static const int combs[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
  static const int passes[4] = {556, 441, 341, 225};
  std::vector<Comb> c(8);
  std::vector<Allpass> a(4);
  for (int i = 0; i < 8; ++i) c[i].buf.assign(combs[i] + spread, 0.0f);
  for (int i = 0; i < 4; ++i) a[i].buf.assign(passes[i] + spread, 0.0f);
  // A roomSize from 0 to 1 gives feedback from 0.7 to 0.98; at 1 or above the tail would not die
  // away.
  const float fb = float(0.7 + 0.28 * roomSize), damp = float(damping);
  for (size_t i = 0; i < in.size(); ++i) {
    float x = in[i] * 0.015f;
    float s = 0;
    for (auto& comb : c) s += comb.process(x, fb, damp);
    for (auto& ap : a) s = ap.process(s);
    out[i] += float(s * wet);
  }
}

}  // namespace

Level measure(const Stereo& audio) {
  Level level;
  double sum = 0;
  for (size_t i = 0; i < audio.frames(); ++i) {
    double l = audio.left[i], r = audio.right[i];
    level.peak = std::max({level.peak, std::fabs(l), std::fabs(r)});
    sum += l * l + r * r;
  }
  // The mean covers both channels, so a full-scale sine on both sides gives 0.5, about -3 dB.
  // Empty or silent audio skips the logarithm of zero and keeps Level's default.
  if (audio.frames() > 0 && sum > 0) level.rmsDb = 10.0 * std::log10(sum / (2.0 * audio.frames()));
  return level;
}

void addReverb(const Stereo& send, Stereo& out, double roomSize, double damping, double wet) {
  reverbChannel(send.left, out.left, 0, roomSize, damping, wet);
  reverbChannel(send.right, out.right, 23, roomSize, damping, wet);
}

void addDelay(const Stereo& send, Stereo& out, double delaySeconds, double feedback, double wet) {
  const size_t d = std::max<size_t>(1, size_t(delaySeconds * kSampleRate));
  std::vector<float> bl(d, 0.0f), br(d, 0.0f);
  size_t pos = 0;
  float lpL = 0, lpR = 0;
  for (size_t i = 0; i < send.frames(); ++i) {
    float yl = bl[pos], yr = br[pos];
    // Ping-pong: each echo crosses to the other side and loses some treble.
    lpL += 0.35f * (yr - lpL);
    lpR += 0.35f * (yl - lpR);
    // Input enters the left line only, as mono: an impulse at frame 0 sounds left at d, right at
    // 2d and left again at 3d, scaled by feedback at each crossing.
    bl[pos] = float(send.left[i] * 0.5f + send.right[i] * 0.5f + lpL * feedback);
    br[pos] = float(lpR * feedback);
    if (++pos == d) pos = 0;
    out.left[i] += float(yl * wet);
    out.right[i] += float(yr * wet);
  }
}

void highPass(Stereo& audio) {
  const double r = 1.0 - 2.0 * 3.14159265 * 25.0 / kSampleRate;
  for (auto* ch : {&audio.left, &audio.right}) {
    double x1 = 0, y1 = 0;
    for (auto& s : *ch) {
      // A constant offset cancels in s - x1, and what remains of it decays by r per frame. x1 must
      // take the raw sample before s is overwritten.
      double y = s - x1 + r * y1;
      x1 = s;
      y1 = y;
      s = float(y);
    }
  }
}

namespace {

void limit(Stereo& audio, double ceiling) {
  const size_t look = size_t(0.005 * kSampleRate);
  const size_t n = audio.frames();
  // Gain needed per frame, then a running minimum over the look-ahead window, then a smooth
  // release: the gain is down before a peak arrives and recovers slowly after it.
  std::vector<float> need(n);
  for (size_t i = 0; i < n; ++i) {
    double p = std::max(std::fabs(audio.left[i]), std::fabs(audio.right[i]));
    need[i] = float(p > ceiling ? ceiling / p : 1.0);
  }
  std::vector<float> ahead(n);
  std::deque<size_t> window;
  // Walking backwards, the deque holds frame indices whose need rises from front to back, so the
  // front is the minimum over i to i + look without rescanning the window.
  for (size_t i = n; i-- > 0;) {
    while (!window.empty() && window.front() > i + look) window.pop_front();
    while (!window.empty() && need[window.back()] >= need[i]) window.pop_back();
    window.push_back(i);
    ahead[i] = need[window.front()];
  }
  const double attack = 1.0 / look, release = 1.0 - std::exp(-1.0 / (0.12 * kSampleRate));
  double g = 1.0;
  for (size_t i = 0; i < n; ++i) {
    double target = ahead[i];
    if (target < g)
      g = std::max(target, g - attack);
    else
      g += (target - g) * release;
    // ahead never exceeds this frame's own need, so this cap holds the ceiling whatever g is. With
    // ceiling 0.9 and a peak of 1.2, need is 0.75 and 1.2 becomes 0.9.
    double gg = std::min(g, double(ahead[i]));
    audio.left[i] = float(audio.left[i] * gg);
    audio.right[i] = float(audio.right[i] * gg);
  }
}

}  // namespace

namespace {

// Cookbook shelves and a peak; gain in dB.
Biquad shelfEq(double hz, double gainDb, bool high) {
  // The square root of the linear gain, because a shelf's plateau reaches a squared: +12 dB gives
  // about 2, then 4.
  const double a = std::pow(10.0, gainDb / 40.0), w = 2 * M_PI * hz / kSampleRate;
  const double c = std::cos(w), alpha = std::sin(w) / 2 * std::sqrt(2.0),
               sa = 2 * std::sqrt(a) * alpha;
  const double sign = high ? 1 : -1;
  double b0 = a * ((a + 1) + sign * (a - 1) * c + sa),
         b1 = -2 * sign * a * ((a - 1) + sign * (a + 1) * c),
         b2 = a * ((a + 1) + sign * (a - 1) * c - sa), a0 = (a + 1) - sign * (a - 1) * c + sa,
         a1 = 2 * sign * ((a - 1) - sign * (a + 1) * c), a2 = (a + 1) - sign * (a - 1) * c - sa;
  return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

Biquad peakEq(double hz, double gainDb, double q) {
  const double a = std::pow(10.0, gainDb / 40.0), w = 2 * M_PI * hz / kSampleRate;
  const double alpha = std::sin(w) / (2 * q), c = std::cos(w), a0 = 1 + alpha / a;
  return {(1 + alpha * a) / a0, -2 * c / a0, (1 - alpha * a) / a0, -2 * c / a0,
          (1 - alpha / a) / a0};
}

// Second-order Butterworth sections; two in a row make the steep 24 dB per octave cuts.
Biquad passEq(double hz, bool high) {
  const double w = 2 * M_PI * hz / kSampleRate, c = std::cos(w),
               alpha = std::sin(w) / std::sqrt(2.0);
  const double a0 = 1 + alpha, g = high ? (1 + c) / 2 : (1 - c) / 2;
  return {g / a0, (high ? -2 : 2) * g / a0, g / a0, -2 * c / a0, (1 - alpha) / a0};
}

}  // namespace

void shapeTone(Stereo& audio, const MasterTone& t) {
  const double sat = std::clamp(t.saturation, 0.0, 1.0), drive = 1.0 + 2.0 * sat;
  // The soft clipper works on the mix's own scale: its RMS, not its arbitrary peak, sets how hard
  // the curve bites, so a quiet and a loud mix saturate alike.
  const double level = std::pow(10.0, measure(audio).rmsDb / 20.0);
  const double knee = std::max(level, 1e-6) * 6.0;
  for (auto* ch : {&audio.left, &audio.right}) {
    std::vector<Biquad> chain;
    if (t.lowCutHz > 0) chain.insert(chain.end(), 2, passEq(t.lowCutHz, true));
    chain.push_back(shelfEq(t.lowShelfHz, t.lowShelfDb, false));
    if (t.bodyDb != 0) chain.push_back(peakEq(t.bodyHz, t.bodyDb, t.bodyQ));
    chain.push_back(peakEq(t.presenceHz, t.presenceDb, t.presenceQ));
    chain.push_back(shelfEq(t.airHz, t.airDb, true));
    if (t.lowPassHz > 0) chain.insert(chain.end(), 2, passEq(t.lowPassHz, false));
    for (auto& x : *ch) {
      double y = x;
      for (auto& f : chain) y = f.step(y);
      // Quiet samples pass with a slope near 1, while loud ones flatten towards knee / drive. At
      // full saturation drive is 3, so that limit is twice the RMS measured before the filters.
      if (sat > 0) y = knee * std::tanh(drive * y / knee) / drive;
      x = float(y);
    }
  }
}

void busCompress(Stereo& audio) {
  // RMS detector over ~10 ms, 3:1 above a threshold set from the track's own level.
  const double rmsDb = measure(audio).rmsDb, threshold = rmsDb + 3.0, ratio = 3.0;
  const double attack = std::exp(-1.0 / (0.01 * kSampleRate)),
               release = std::exp(-1.0 / (0.15 * kSampleRate));
  double env = 0, gainDb = 0;
  for (size_t i = 0; i < audio.frames(); ++i) {
    double p = 0.5 * (audio.left[i] * audio.left[i] + audio.right[i] * audio.right[i]);
    env = 0.999 * env + 0.001 * p;
    double levelDb = 10 * std::log10(std::max(env, 1e-12));
    // With a track RMS of -20 dB the threshold is -17; a level of -11 is 6 over, so want is -4 dB.
    double want = levelDb > threshold ? (threshold - levelDb) * (1 - 1 / ratio) : 0.0;
    gainDb = want < gainDb ? attack * gainDb + (1 - attack) * want
                           : release * gainDb + (1 - release) * want;
    float g = float(std::pow(10.0, gainDb / 20.0));
    audio.left[i] *= g;
    audio.right[i] *= g;
  }
}

void master(Stereo& audio, double targetLufs, double ceiling) {
  highPass(audio);
  Stereo work = audio;
  double gainDb = targetLufs - integratedLoudness(audio);
  for (int pass = 0; pass < 4; ++pass) {
    // Each pass restarts from the high-passed audio, so limiting never stacks.
    work = audio;
    float g = float(std::pow(10.0, gainDb / 20.0));
    for (size_t i = 0; i < work.frames(); ++i) {
      work.left[i] *= g;
      work.right[i] *= g;
    }
    limit(work, ceiling);
    // Limiting can lower loudness, so the remaining error corrects the gain for the next pass.
    // After the fourth pass the result stands, even if still off target.
    double err = targetLufs - integratedLoudness(work);
    gainDb += err;
    if (std::fabs(err) < 0.05) break;
  }
  audio = std::move(work);
}

}  // namespace musicgen
