/*
 * Measures how varied and how well mixed the finished music is, and counts the targets it misses.
 * For each piece the recipe is composed again for its notes and the rendered file is decoded for
 * its sound; both feed one row of figures. The rows are then compared pair by pair: spectra and
 * climax rhythms first, then harmony, grooves, four-bar blocks and tunes. Results are printed as
 * tables, with MISS beside a failed target, and the total is returned to the caller.
 */
#include "measure.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <vector>

#include "decode.h"
#include "loudness.h"
#include "render.h"
#include "song.h"
#include "song_measure.h"

namespace fs = std::filesystem;

namespace musicgen {
namespace {

using Cx = std::complex<double>;

// In-place radix-2 transform; the size must be a power of two, as both callers' sizes of 16384 and
// 1024 are. The result is not scaled by the length, which does no harm here because the figures
// are ratios, correlations or differences between frames of equal size.
void fft(std::vector<Cx>& a) {
  const size_t n = a.size();
  // Reorders the input by reversed index bits, which the passes below rely on. j counts upwards
  // with its carry running from the top bit down: for n = 8, i = 1, 2, 3 gives j = 4, 2, 6.
  // Swapping only when i < j keeps a pair from being swapped back.
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  // Joins neighbouring half-size transforms into ones of length len, doubling until the whole
  // array is one. wk steps round the unit circle by repeated multiplication, which saves a sine
  // and cosine per element.
  for (size_t len = 2; len <= n; len <<= 1) {
    Cx w(std::cos(-2 * M_PI / double(len)), std::sin(-2 * M_PI / double(len)));
    for (size_t i = 0; i < n; i += len) {
      Cx wk(1);
      for (size_t k = 0; k < len / 2; ++k, wk *= w) {
        Cx u = a[i + k], v = a[i + k + len / 2] * wk;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

// Magnitude frames of the mono mix.
std::vector<std::vector<float>> stft(const std::vector<float>& mono, size_t size, size_t hop) {
  std::vector<double> window(size);
  // A Hann window fades both ends of the frame to zero, so the cut edges do not smear energy
  // across the spectrum.
  for (size_t i = 0; i < size; ++i) window[i] = 0.5 - 0.5 * std::cos(2 * M_PI * i / size);
  std::vector<std::vector<float>> frames;
  std::vector<Cx> buf(size);
  // Only full frames are taken: a tail shorter than size is dropped, and a piece shorter than one
  // frame returns an empty list, which callers have to allow for.
  for (size_t at = 0; at + size <= mono.size(); at += hop) {
    for (size_t i = 0; i < size; ++i) buf[i] = mono[at + i] * window[i];
    fft(buf);
    // The input is real, so the upper half of the spectrum mirrors the lower one and is left out.
    std::vector<float> mag(size / 2);
    for (size_t k = 0; k < size / 2; ++k) mag[k] = float(std::abs(buf[k]));
    frames.push_back(std::move(mag));
  }
  return frames;
}

// Pearson correlation of two vectors of equal length: the level and scale of either drop out and
// only the shape counts. If one of them is flat, the formula has no value and the pair is given
// 1.0, the least varied reading, so missing data cannot pass for variety.
double correlation(const std::vector<double>& a, const std::vector<double>& b) {
  double ma = 0, mb = 0;
  for (size_t i = 0; i < a.size(); ++i) ma += a[i], mb += b[i];
  ma /= double(a.size()), mb /= double(b.size());
  double sab = 0, saa = 0, sbb = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i] - mb) * (b[i] - mb);
  }
  return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 1.0;
}

// Takes a copy because it sorts. An even count averages the middle two, so 1, 2, 4, 9 gives 3; an
// empty list gives 0.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

// All that is known of one piece. measureOne fills it, and the tables only read it.
struct Row {
  std::string id, style;
  double seconds = 0;
  std::vector<double> bands;    // average spectrum, dB per sixth of an octave
  std::vector<bool> filled;     // the band holds at least one FFT bin
  std::vector<double> pattern;  // climax onset strength per sixteenth of the bar
  std::vector<double> linear;   // the same in power, where the loud low end weighs most
  // Presence is the share of power from 2 to 6 kHz, between 0 and 1; the centroids are in Hz.
  double presence = 0, centroid = 0, powerCentroid = 0;
  int repeats = 0;  // most times one four-bar block plays in a row
  // Counted over both channels together, so a fault present in both counts twice.
  int clipped = 0, clicks = 0;
  double dc = 0, peakDb = 0, lufs = 0;
  std::array<int, 3> accents{};  // the strongest three sixteenths of the climax pattern
  Harmony harmony;
  std::vector<std::vector<float>> blocks;
  Tune tune;
};

// Fine enough that every sixth-octave band from 31 Hz up holds at least one bin (2.7 Hz apart).
constexpr size_t kFft = 16384;

// Fills the spectral figures of the row from overlapping frames. Centroids are averaged per frame,
// so loud passages do not outweigh quiet ones, while the bands come from the power summed over the
// whole piece.
void spectrum(const std::vector<float>& mono, Row& row) {
  auto frames = stft(mono, kFft, kFft / 2);
  std::vector<double> power(kFft / 2, 0.0);
  double frameCentroids = 0, fpc = 0;
  for (const auto& f : frames) {
    double w = 0, a = 0, wp = 0, ap = 0;
    for (size_t k = 0; k < f.size(); ++k) {
      power[k] += double(f[k]) * f[k];
      // Weighted by magnitude here and by power on the next line. The power version leans towards
      // the loudest partials, which usually puts it lower.
      w += k * f[k], a += f[k];
      wp += k * double(f[k]) * f[k], ap += double(f[k]) * f[k];
    }
    // A silent frame has no centroid and adds nothing, yet it still counts in the divisor below,
    // so long silences pull the average down.
    if (a > 0) frameCentroids += w / a * kSampleRate / kFft;
    if (ap > 0) fpc += wp / ap * kSampleRate / kFft;
  }
  row.centroid = frames.empty() ? 0 : frameCentroids / double(frames.size());
  row.powerCentroid = frames.empty() ? 0 : fpc / double(frames.size());
  const double binHz = double(kSampleRate) / kFft;
  double total = 0, mid = 0;
  for (size_t k = 1; k < power.size(); ++k) {
    double hz = k * binHz;
    // Rumble below 20 Hz is kept out of the total, so it cannot shrink the presence share.
    if (hz < 20) continue;
    total += power[k];
    if (hz >= 2000 && hz < 6000) mid += power[k];
  }
  row.presence = total > 0 ? mid / total : 0;
  // Nine octaves in steps of a sixth, since 31.25 * 2^9 = 16000. Each band takes the bins whose
  // centre lies in [lo, hi), so neighbouring bands do not share one.
  for (double lo = 31.25; lo < 16000; lo *= std::pow(2.0, 1.0 / 6)) {
    // The tiny start value keeps the logarithm finite for a silent band.
    double hi = lo * std::pow(2.0, 1.0 / 6), e = 1e-12;
    bool any = false;
    for (size_t k = size_t(lo / binHz); k < size_t(hi / binHz) + 1 && k < power.size(); ++k)
      if (k * binHz >= lo && k * binHz < hi) e += power[k], any = true;
    row.filled.push_back(any);
    // Left as a sum over frames, unlike the dB value: correlation ignores scale, so the length of
    // the piece does not matter.
    row.linear.push_back(e);
    row.bands.push_back(10 * std::log10(e / std::max(1.0, double(frames.size()))));
  }
}

// Spectral flux on a fine hop, folded onto the sixteenths of every climax bar.
void climaxPattern(const std::vector<float>& mono, const Song& song, Row& row) {
  const size_t size = 1024, hop = 256;
  auto frames = stft(mono, size, hop);
  std::vector<double> flux(frames.size(), 0.0);
  for (size_t t = 1; t < frames.size(); ++t)
    for (size_t k = 1; k < size / 2; ++k) {
      // Only rises count, so a note's decay adds nothing. Compressing with log1p lets a soft hit
      // in a high band register beside a loud kick.
      double d = std::log1p(frames[t][k]) - std::log1p(frames[t - 1][k]);
      if (d > 0) flux[t] += d;
    }
  row.pattern.assign(16, 0.0);
  std::vector<int> count(16, 0);
  for (const auto& sec : song.sections) {
    if (sec.kind != SectionKind::Climax) continue;
    for (int b = sec.firstBar; b < sec.firstBar + sec.bars; ++b) {
      const Bar& bar = song.map.bars[size_t(b)];
      // Bars of other lengths are skipped, because their steps would not line up with the sixteen
      // slots.
      if (bar.steps != 16) continue;
      for (int s = 0; s < 16; ++s) {
        // This is a position in samples; dividing by hop turns it into an index into flux. The
        // window allows for attacks that peak slightly off the grid.
        double frame = double(frameAt(song.map, bar.firstStep + s));
        // The strongest flux from just before the step to a little after it.
        long lo = long((frame - 0.010 * kSampleRate) / hop),
             hi = long((frame + 0.03 * kSampleRate) / hop);
        double best = 0;
        // Clamped at both ends, as the first step may reach before the start and the last one past
        // the end of the audio.
        for (long t = std::max(0L, lo); t <= hi && t < long(flux.size()); ++t)
          best = std::max(best, flux[size_t(t)]);
        row.pattern[size_t(s)] += best;
        ++count[size_t(s)];
      }
    }
  }
  // The mean over all climax bars; a song without a usable climax keeps sixteen zeros, which
  // correlation treats as flat.
  for (int s = 0; s < 16; ++s)
    if (count[size_t(s)]) row.pattern[size_t(s)] /= count[size_t(s)];
  std::vector<int> order(16);
  for (int i = 0; i < 16; ++i) order[size_t(i)] = i;
  // Sorts slot numbers by strength, so accents holds positions from 0 to 15, strongest first, and
  // the pattern itself stays in bar order.
  std::sort(order.begin(), order.end(),
            [&](int a, int b) { return row.pattern[size_t(a)] > row.pattern[size_t(b)]; });
  row.accents = {order[0], order[1], order[2]};
}

// The longest run of identical four-bar blocks, compared as note events.
int longestRepeat(const Song& song) {
  using Key = std::vector<std::tuple<int, int, int, int, int>>;
  std::vector<Key> blocks;
  // The block end is read from bars[b + 4], so one entry must exist past the last counted bar.
  // With 9 entries there are 8 bars, and the second block ends at bars[8].
  const int bars = int(song.map.bars.size()) - 1;
  for (int b = 0; b + 4 <= bars; b += 4) {
    int from = song.map.bars[size_t(b)].firstStep, to = song.map.bars[size_t(b + 4)].firstStep;
    Key k;
    // Steps are stored relative to the block, so the same music at another place gives the same
    // key. Velocity is rounded to hundredths, so rounding noise does not hide a repeat.
    for (const auto& e : song.events)
      if (e.step >= from && e.step < to)
        k.emplace_back(int(e.inst), e.step - from, e.len, e.pitch, int(std::lround(e.vel * 100)));
    // Equal blocks must compare equal whatever order their events were stored in.
    std::sort(k.begin(), k.end());
    blocks.push_back(std::move(k));
  }
  int best = blocks.empty() ? 0 : 1, run = 1;
  for (size_t i = 1; i < blocks.size(); ++i) {
    // Silent blocks do not extend a run, so a long rest is not reported as repetition. Blocks A A
    // A B give 3.
    run = !blocks[i].empty() && blocks[i] == blocks[i - 1] ? run + 1 : 1;
    best = std::max(best, run);
  }
  return best;
}

// Looks for technical faults in the decoded audio: clipping, constant offset and clicks. Each
// channel is examined alone, because a mono mix could cancel a fault.
void cleanliness(const Stereo& audio, bool loop, Row& row) {
  double peak = 0, sum = 0;
  for (const auto* ch : {&audio.left, &audio.right}) {
    double mean = 0;
    const auto& x = *ch;
    for (size_t i = 0; i < x.size(); ++i) {
      double a = std::fabs(x[i]);
      peak = std::max(peak, a);
      row.clipped += a >= 0.999;
      mean += x[i];
    }
    // Keeps the worse of the two channels; the lower limit of 1 avoids dividing by zero on empty
    // audio.
    row.dc = std::max(row.dc, std::fabs(mean / std::max<size_t>(1, x.size())));
    // A click: one sample step far larger than the steps around it.
    const size_t w = 128;
    std::vector<double> d(x.size(), 0.0);
    for (size_t i = 1; i < x.size(); ++i) d[i] = std::fabs(x[i] - x[i - 1]);
    sum = 0;
    // Sum of the 257 steps around sample 128, the first one examined. Sliding it along avoids
    // adding up 257 values for each sample.
    for (size_t i = 0; i < std::min(x.size(), 2 * w + 1); ++i) sum += d[i];
    for (size_t i = w; i + w < x.size(); ++i) {
      double around = (sum - d[i]) / (2 * w);
      // A steep but smooth attack moves over several samples; a click is one lone step.
      const bool lone = d[i - 1] < d[i] / 3 && d[i + 1] < d[i] / 3;
      // Three tests together: large in itself, far above its surroundings, and alone. A step of
      // 0.5 among steps averaging 0.03 passes the second, as 12 * 0.03 = 0.36, and is a click if
      // both neighbours are below 0.167.
      if (d[i] > 0.2 && d[i] > 12 * around && lone) ++row.clicks;
      // Takes in the next step and lets the oldest go. On the last round there is no next step;
      // the fallback index only keeps the read in range, as the sum is not used again.
      sum += d[i + w + 1 < x.size() ? i + w + 1 : i + w] - d[i - w];
    }
    // The file's edges: a loop must run from its end into its start, anything else from silence.
    if (!x.empty() && std::fabs(x.front() - (loop ? x.back() : 0.0f)) > 0.08) ++row.clicks;
  }
  row.peakDb = 20 * std::log10(std::max(peak, 1e-9));
  row.lufs = integratedLoudness(audio);
}

// Ties one recipe to its rendered file. They have to belong together: climaxPattern finds the
// climax bars in the audio by the times of the freshly composed song, so a render of an older
// recipe would be measured at the wrong places.
Row measureOne(const std::string& id, const fs::path& recipe, const fs::path& ogg) {
  Song song = compose(loadRecipe(recipe.string()));
  auto audio = readOgg(ogg.string());
  if (!audio) throw std::runtime_error("cannot decode " + ogg.string());
  Row row;
  row.id = id;
  row.style = song.recipe.drums;
  row.seconds = double(audio->frames()) / kSampleRate;
  std::vector<float> mono(audio->frames());
  for (size_t i = 0; i < mono.size(); ++i) mono[i] = 0.5f * (audio->left[i] + audio->right[i]);
  spectrum(mono, row);
  climaxPattern(mono, song, row);
  row.repeats = longestRepeat(song);
  row.harmony = harmonyOf(song);
  row.blocks = fourBarBlocks(song);
  row.tune = tuneOf(song);
  cleanliness(*audio, song.recipe.loop, row);
  return row;
}

// Harmony, groove, four-bar blocks and tunes across the tracks.
int formTable(const std::vector<Row>& tracks) {
  int missed = 0;
  const size_t n = tracks.size();
  // match[i][j] tells how well the blocks of i are found in j. The diagonal compares a track with
  // itself, which the last argument signals.
  std::vector<std::vector<double>> match(n, std::vector<double>(n, 0.0));
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j)
      match[i][j] = blockMatch(tracks[i].blocks, tracks[j].blocks, i == j);
  std::printf("\n%-14s %-5s %-34s %4s %4s %4s %4s %5s %5s %5s %5s %5s %5s %5s %5s\n", "track",
              "drums", "chord loop (moves, quality, half bars)", "1/2", "1", "2", "4+", "pedal",
              "range", "steps", "leaps", "turns", "rep", "dev", "own4");
  std::map<std::string, std::vector<std::string>> loops;
  for (const auto& r : tracks) loops[r.harmony.loopKey].push_back(r.id);
  for (size_t i = 0; i < n; ++i) {
    const auto& r = tracks[i];
    const auto& h = r.harmony;
    const auto& t = r.tune;
    // Cut to the 34 columns of the table: 31 characters and three dots. Grouping above uses the
    // full key.
    std::string key = h.loopKey.size() > 34 ? h.loopKey.substr(0, 31) + "..." : h.loopKey;
    std::printf("%-14s %-5s %-34s %4d %4d %4d %4d %5d %5d %5.2f %5.2f %5.2f %5.2f %5.2f %5.2f\n",
                r.id.c_str(), r.style.c_str(), key.c_str(), h.halfBar, h.oneBar, h.twoBars,
                h.longer, h.pedalBars, t.range, t.steps, t.leaps, t.turns, t.repeated, t.developed,
                match[i][i]);
  }
  int shared = 0;
  for (const auto& [key, ids] : loops) {
    if (ids.size() < 2) continue;
    // Counts tracks, not groups: one loop shared by two tracks and another by three makes 5.
    shared += int(ids.size());
    std::string who;
    for (const auto& id : ids) who += " " + id;
    std::printf("  one loop:%s\n", who.c_str());
  }
  std::printf("tracks sharing a chord loop (transposed or rotated)  %d (target 0)%s\n", shared,
              shared ? "  MISS" : "");
  int fixedPace = 0, noPedal = 0;
  for (const auto& r : tracks) {
    const auto& h = r.harmony;
    // Counts how many of the four chord lengths occur at all; fewer than 2 means the harmony moves
    // at a single pace.
    const int kinds = (h.halfBar > 0) + (h.oneBar > 0) + (h.twoBars > 0) + (h.longer > 0);
    fixedPace += kinds < 2;
    noPedal += h.pedalBars == 0;
  }
  std::set<std::string> paces;
  for (const auto& r : tracks) {
    std::string p;
    // Joins the chord lengths of a loop into a string, so lengths 2, 2, 4 become 224 and equal
    // rhythms fall together in the set.
    for (const auto& c : r.harmony.loop) p += std::to_string(c.halves);
    paces.insert(p);
  }
  std::printf("tracks whose chords change at one pace only           %d (target 0)%s\n", fixedPace,
              fixedPace ? "  MISS" : "");
  std::printf("tracks without a pedal passage                        %d (target 0)%s\n", noPedal,
              noPedal ? "  MISS" : "");
  std::printf("distinct loop rhythms (chord lengths in a loop)       %zu of %zu\n", paces.size(),
              n);
  // One miss for each failed target, however many tracks are behind it.
  missed += (shared > 0) + (fixedPace > 0) + (noPedal > 0);

  // Grooves: climax onset patterns within each drum style.
  double withinMax = 0;
  std::string withinPair, over;
  std::vector<double> within;
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j) {
      // Tracks of one drum style share their basic beat, so they are the likeliest to sound alike;
      // pairs across styles are judged in measureContent.
      if (tracks[i].style != tracks[j].style) continue;
      const double c = correlation(tracks[i].pattern, tracks[j].pattern);
      within.push_back(c);
      if (c > withinMax) withinMax = c, withinPair = tracks[i].id + " ~ " + tracks[j].id;
      if (c > 0.7) over += " " + tracks[i].id + "~" + tracks[j].id;
    }
  std::printf(
      "climax onset correlation within a style: median %.3f, highest %.3f (%s) (target "
      "<= 0.70)%s\n",
      median(within), withinMax, withinPair.c_str(), withinMax > 0.7 ? "  MISS" : "");
  missed += withinMax > 0.7;
  if (!over.empty()) std::printf("  pairs over 0.70:%s\n", over.c_str());

  // Four-bar blocks across tracks: the matrix's highest pairs.
  struct Pair {
    double m;
    size_t a, b;
  };
  std::vector<Pair> pairs;
  // The match depends on direction, so both are averaged: 0.6 one way and 0.4 the other count as
  // 0.5.
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j) pairs.push_back({0.5 * (match[i][j] + match[j][i]), i, j});
  std::sort(pairs.begin(), pairs.end(), [](const Pair& x, const Pair& y) { return x.m > y.m; });
  std::printf("four-bar block match across tracks, highest pairs:");
  for (size_t k = 0; k < std::min<size_t>(6, pairs.size()); ++k)
    std::printf("%s %s ~ %s %.3f", k ? "," : "", tracks[pairs[k].a].id.c_str(),
                tracks[pairs[k].b].id.c_str(), pairs[k].m);
  std::vector<double> own;
  for (size_t i = 0; i < n; ++i) own.push_back(match[i][i]);
  // The list is sorted from the highest down, so the first pair decides the target; with fewer
  // than two tracks there is none and 0 passes.
  const double top = pairs.empty() ? 0 : pairs.front().m;
  std::printf(
      "\nhighest cross-track four-bar block match  %.3f (target <= 0.50; a track with itself: "
      "median %.3f)%s\n",
      top, median(own), top > 0.5 ? "  MISS" : "");
  missed += top > 0.5;

  // Tunes: a range a voice can sing, mostly steps, phrases that come back and grow.
  int wide = 0, jumpy = 0, aimless = 0;
  // A tune may fail several of these tests and is then counted in each, but together they add only
  // one miss.
  for (const auto& r : tracks) {
    wide += r.tune.range > 19;
    jumpy += r.tune.steps < 0.5;
    aimless += r.tune.repeated + r.tune.developed < 0.4;
  }
  std::printf(
      "tunes over 19 semitones %d, under half steps %d, under 40 %% phrases repeated or "
      "developed %d (targets 0)%s\n",
      wide, jumpy, aimless, wide + jumpy + aimless ? "  MISS" : "");
  missed += wide + jumpy + aimless > 0;
  std::printf(
      "columns: chord loop = the first climax's loop as moves between roots (semitones), the "
      "chord's quality and its half bars; 1/2 1 2 4+ = chords of half a bar, a bar, two bars, "
      "longer over the song; pedal = bars of a held bass under moving chords; range = lead "
      "semitones; steps/leaps = lead moves of <= 2 / > 7 semitones; turns = moves that reverse; "
      "rep/dev = two-bar phrases heard before / with an earlier rhythm and a new line; own4 = a "
      "track's four-bar blocks against its own others (cosine of onsets by voice and pitch class "
      "relative to the key, best match, averaged)\n");
  return missed;
}

}  // namespace

// Returns the number of missed targets, 0 when all are met. Throws if the catalogue, a recipe or a
// rendered file cannot be read, so nothing is printed from partial data: all pieces are measured
// before the first table starts.
int measureContent(const std::string& assets, const std::string& work) {
  std::ifstream in(fs::path(assets) / "tracks" / "catalogue.json");
  if (!in) throw std::runtime_error("cannot read the catalogue under " + assets);
  nlohmann::json catalogue = nlohmann::json::parse(in);
  std::vector<Row> tracks, others;
  for (const auto& id : catalogue.at("index")) {
    std::string name = id.get<std::string>();
    tracks.push_back(measureOne(name, fs::path(assets) / "tracks" / (name + ".json"),
                                fs::path(work) / name / "music.ogg"));
  }
  // The order matters: the first of these is taken as the menu loop when its length is tested
  // below.
  for (const char* piece : {"gameBGM", "credit", "bgm_result"})
    others.push_back(
        measureOne(piece, fs::path(assets) / "sounds" / "music" / (std::string(piece) + ".json"),
                   fs::path(work) / (std::string(piece) + ".ogg")));

  // Per track: the median of its spectrum correlations with the others, and of its climax
  // pattern correlations with the tracks of other drum styles.
  std::vector<double> allSpectra, allPatterns, allLinear;
  std::vector<double> rowSpectra(tracks.size()), rowPatterns(tracks.size());
  for (size_t i = 0; i < tracks.size(); ++i) {
    std::vector<double> s, p;
    for (size_t j = 0; j < tracks.size(); ++j) {
      if (i == j) continue;
      double cs = correlation(tracks[i].bands, tracks[j].bands);
      // The track's own list takes both directions, while the lists over all tracks take only j >
      // i so that a pair counts once: three tracks give two values each but three pairs in all.
      s.push_back(cs);
      if (j > i) allSpectra.push_back(cs);
      if (j > i) allLinear.push_back(correlation(tracks[i].linear, tracks[j].linear));
      if (tracks[i].style != tracks[j].style) {
        double cp = correlation(tracks[i].pattern, tracks[j].pattern);
        p.push_back(cp);
        if (j > i) allPatterns.push_back(cp);
      }
    }
    rowSpectra[i] = median(s);
    // A track whose style is shared by all the others has nothing to compare and shows 0.
    rowPatterns[i] = median(p);
  }
  double loudLo = 1e9, loudHi = -1e9;
  for (const auto& r : tracks) loudLo = std::min(loudLo, r.lufs), loudHi = std::max(loudHi, r.lufs);

  int missed = 0;
  std::printf("%-14s %-5s %6s %6s %6s %6s %6s %6s %4s %8s %4s %4s %8s %7s %6s\n", "track", "drums",
              "secs", "spec", "drum", "2-6k%", "centr", "pcntr", "rep4", "accnt", "clip", "clik",
              "dc", "peak", "LUFS");
  // Prints one row and adds at most one miss to the total. Pieces outside the catalogue have no
  // correlations and show a dash, but must meet the same limits for sound and repetition.
  auto print = [&](const Row& r, double spec, double drum, bool track) {
    bool bad = r.presence < 0.08 || r.centroid < 1200 || r.repeats > 2 || r.clipped || r.clicks ||
               r.dc > 1e-3;
    missed += bad;
    char sp[16] = "-", dr[16] = "-";
    if (track)
      std::snprintf(sp, sizeof sp, "%.3f", spec), std::snprintf(dr, sizeof dr, "%.3f", drum);
    std::printf(
        "%-14s %-5s %6.1f %6s %6s %6.1f %6.0f %6.0f %4d %2d,%2d,%-2d %4d %4d %8.5f %7.2f "
        "%6.2f%s\n",
        r.id.c_str(), r.style.c_str(), r.seconds, sp, dr, 100 * r.presence, r.centroid,
        r.powerCentroid, r.repeats, r.accents[0], r.accents[1], r.accents[2], r.clipped, r.clicks,
        r.dc, r.peakDb, r.lufs, bad ? "  MISS" : "");
  };
  for (size_t i = 0; i < tracks.size(); ++i) print(tracks[i], rowSpectra[i], rowPatterns[i], true);
  for (const auto& r : others) print(r, 0, 0, false);
  double ms = median(allSpectra), mp = median(allPatterns);
  std::printf("\nmedian pairwise spectrum correlation   %.3f (target <= 0.95)%s\n", ms,
              ms > 0.95 ? "  MISS" : "");
  std::printf("  (the same on band power instead of dB  %.3f)\n", median(allLinear));
  int empty = 0;
  // Which bands hold a bin depends only on the transform size and the sample rate, so the first
  // track stands for all.
  for (bool f : tracks.front().filled) empty += !f;
  if (empty)  // such a band reads the same floor in every track and flatters the correlation
    std::printf("  (%d bands hold no FFT bin: the spectrum figure is not to be trusted)\n", empty);
  std::printf("median climax drum-pattern correlation %.3f between styles (target <= 0.80)%s\n", mp,
              mp > 0.80 ? "  MISS" : "");
  std::printf("loudness spread across tracks           %.2f LU (target <= 1)%s\n", loudHi - loudLo,
              loudHi - loudLo > 1.0 ? "  MISS" : "");
  std::printf("menu loop length                        %.1f s (target >= 120)%s\n",
              others[0].seconds, others[0].seconds < 120 ? "  MISS" : "");
  // These join the misses already counted row by row; formTable then prints its own tables and
  // adds its own.
  missed += (ms > 0.95) + (mp > 0.80) + (loudHi - loudLo > 1.0) + (others[0].seconds < 120);
  missed += formTable(tracks);
  std::printf(
      "columns: spec/drum = this track's median correlation with the others (drum: other "
      "styles only), 2-6k%% = energy share; centr = "
      "spectral centroid (magnitude-weighted, mean "
      "over frames), pcntr = the same power-weighted, Hz; rep4 "
      "= most plays of one four-bar block in a row; accnt = strongest three sixteenths of "
      "the climax bar\n");
  return missed;
}

}  // namespace musicgen
