// The music generator's voicing: what each colour does to the mix, the synthesiser pieces it
// relies on, and how a recipe names its colour.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "effects.h"
#include "song.h"
#include "synth.h"
#include "voicing.h"

namespace fs = std::filesystem;
using namespace musicgen;

namespace {

TrackRecipe recipeIn(const std::string& colour, const std::string& drums = "four") {
  TrackRecipe r;
  r.id = "probe";
  r.seed = 4;
  r.drums = drums;
  r.colour = colour;
  return r;
}

// The master chain's gain at `hz` in dB, read off a sine after it has settled.
double gainDb(const MasterTone& tone, double hz) {
  const size_t n = kSampleRate;
  Stereo audio(n);
  for (size_t i = 0; i < n; ++i)
    audio.left[i] = audio.right[i] = float(0.1 * std::sin(2 * M_PI * hz * double(i) / kSampleRate));
  shapeTone(audio, tone);
  double in = 0, out = 0;
  for (size_t i = n / 2; i < n; ++i) {
    double x = 0.1 * std::sin(2 * M_PI * hz * double(i) / kSampleRate);
    in += x * x;
    out += double(audio.left[i]) * audio.left[i];
  }
  return 10 * std::log10(out / in);
}

double tailEnergy(const std::vector<float>& v, double fromSeconds) {
  double e = 0;
  for (size_t i = size_t(fromSeconds * kSampleRate); i < v.size(); ++i) e += double(v[i]) * v[i];
  return e;
}

}  // namespace

TEST(MusicVoicing, EachColourShapesTheMixAsItsNameSays) {
  const MasterTone warm = voicingFor(recipeIn("warm")).master;
  const MasterTone chip = voicingFor(recipeIn("chip")).master;
  const MasterTone lofi = voicingFor(recipeIn("lofi")).master;
  const MasterTone airy = voicingFor(recipeIn("airy")).master;
  const MasterTone deep = voicingFor(recipeIn("deep")).master;
  const MasterTone bright = voicingFor(recipeIn("bright")).master;
  // Thin chip tunes lose the sub, lo-fi loses the top, airy mixes gain it, deep ones keep the low
  // end that bright ones thin out.
  EXPECT_LT(gainDb(chip, 40), gainDb(warm, 40) - 15);
  EXPECT_LT(gainDb(lofi, 15000), gainDb(warm, 15000) - 15);
  EXPECT_GT(gainDb(airy, 12000), gainDb(warm, 12000) + 3);
  EXPECT_GT(gainDb(deep, 50), gainDb(bright, 50) + 6);
  // Whatever the colour, the band a phone speaker plays stays lifted over the low mids.
  for (const MasterTone* t : {&warm, &chip, &lofi, &airy, &deep, &bright})
    EXPECT_GT(gainDb(*t, 3000), gainDb(*t, 500));
}

TEST(MusicVoicing, TheSeedMovesTheCurveWithinAColour) {
  TrackRecipe a = recipeIn("deep"), b = recipeIn("deep");
  b.seed = 5;
  EXPECT_NE(voicingFor(a).master.presenceHz, voicingFor(b).master.presenceHz);
  EXPECT_EQ(voicingFor(a).master.presenceHz, voicingFor(a).master.presenceHz);
}

TEST(MusicSynth, ANarrowPulseCarriesNoOffset) {
  Patch p;
  p.wave = Wave::Square, p.pulseWidth = 0.125, p.cutoff = 9000, p.cutoffEnv = 0;
  p.attack = 0.001, p.sustain = 1.0, p.release = 0.01;
  std::vector<float> out;
  renderTone(out, p, 220.0, 1.0, 3);
  double sum = 0, sq = 0;
  const size_t from = kSampleRate / 10, to = kSampleRate * 9 / 10;
  for (size_t i = from; i < to; ++i) sum += out[i], sq += double(out[i]) * out[i];
  const double mean = sum / double(to - from), rms = std::sqrt(sq / double(to - from));
  EXPECT_LT(std::fabs(mean), 0.02 * rms);
}

TEST(MusicSynth, TheKitToneSetsTheDecayAndEveryDrumEndsInSilence) {
  std::vector<float> boom, knock;
  renderDrum(boom, Drum::Kick, 0.1, 1.0, 7, {1.5, 0.7, -2});
  renderDrum(knock, Drum::Kick, 0.1, 1.0, 7, {0.45, 1.6, 4});
  EXPECT_GT(tailEnergy(boom, 0.25), 20 * tailEnergy(knock, 0.25));
  for (Drum d : {Drum::Kick, Drum::Snare, Drum::Clap, Drum::HatClosed, Drum::HatOpen, Drum::Crash,
                 Drum::Tom}) {
    std::vector<float> out;
    renderDrum(out, d, 0.1, 1.0, 9, {2.5, 1.0, 0});
    ASSERT_FALSE(out.empty());
    EXPECT_LT(std::fabs(out.back()), 1e-4) << int(d);
  }
}

TEST(MusicRecipe, NamesItsColourOrTakesItsStyles) {
  const fs::path dir = fs::temp_directory_path() / "loom_music_voicing_test";
  fs::create_directories(dir);
  auto write = [&](const std::string& name, const std::string& extra) {
    fs::path p = dir / name;
    std::ofstream(p) << R"({"id": "probe", "bpm": 140, "drums": "half")" << extra << "}";
    return p.string();
  };
  EXPECT_EQ(voicingFor(loadRecipe(write("chip.json", R"(, "colour": "chip")"))).colour,
            Colour::Chip);
  EXPECT_EQ(voicingFor(loadRecipe(write("plain.json", ""))).colour, Colour::Deep);
  EXPECT_THROW(loadRecipe(write("neon.json", R"(, "colour": "neon")")), std::runtime_error);
  fs::remove_all(dir);
}
