/*
 * Turns the command line into an Options value and holds the help text. parseOptions() walks the
 * arguments once from left to right, and a flag that takes a value moves the index past it. Faults
 * are collected in Options::errors instead of ending the walk, so one run can report several.
 * Rules that tie two flags together are checked after the loop, which lets the flags come in
 * either order.
 */
#include "app/options.h"

#include <charconv>
#include <cstdint>

namespace loom {
namespace {

// Accepts only a whole string of decimal digits. For an unsigned type from_chars takes no minus
// sign, "12x" fails the end test, and a value beyond 64 bits fails through `ec`.
bool toNumber(const std::string& s, uint64_t& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

// parseOptions() does not read this list, so a new flag has to be added in both places.
std::string usage() {
  return "usage: tenvra-loom [flags]\n"
         "  --headless           run without a window or audio device (virtual clock)\n"
         "  --frames N           run N frames, then exit 0\n"
         "  --screenshot PATH    write a PNG of the last frame\n"
         "  --seed N             seed of the random generator\n"
         "  --windowed           a window instead of full screen\n"
         "  --fixed-step         in the window, move the clock exactly one frame (1/60 s) per\n"
         "                       frame drawn, never waiting for real time or vsync, with the\n"
         "                       sound mixed on that clock (for scripted runs; as headless)\n"
         "  --draw-every N       with --fixed-step, draw one frame in N (the clock and input\n"
         "                       still step every frame), for long scripted runs\n"
         "  --simulator          behave as the development simulator\n"
         "  --data-dir DIR       documents, caches and temporary files under DIR\n"
         "  --resource-dir DIR   read shipped resources from DIR\n"
         "  --packs-from DIR --packs-table FILE  (tests) resources arrive pack by pack, as in\n"
         "                       the browser: --resource-dir starts with the first pack of the\n"
         "                       table, every other pack is copied in from DIR a few frames\n"
         "                       after the game first asks for it\n"
         "  --scene NAME         enter the named scene after start-up\n"
         "  --server URL         game server address (scheme and host)\n"
         "  --server-port N      game server port\n"
         "  --resource-server URL  resource server base address\n"
         "  --ca-file PATH       extra CA certificate trusted for https\n"
         "  --play TRACK         play TRACK after start-up, as music select would (free play)\n"
         "  --diff N             difficulty of --play: 1 easy, 2 normal, 3 hard\n"
         "  --inputs FILE        play the input script FILE into the game (headless or window)\n"
         "  --dump-texts FILE    write the texts shown on the last frame to FILE\n"
         "  --dialogue SCRIPT EP  show episode EP of a dialogue script (varenne, "
         "tutorial.tutorial...)\n"
         "  --stats              frame-time statistics to the log every 10 s and at exit\n"
         "  --help               this text\n";
}

Options parseOptions(int argc, const char* const* argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument whatever it looks like: `--scene --stats` names a scene "--stats"
    // and leaves statistics off. At the end of the command line it records the error itself and
    // leaves `out` as it was.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        o.errors.push_back(a + " needs a value");
        return false;
      }
      // Moves the index of the outer loop, so the value is not read as a flag in the next round.
      out = argv[++i];
      return true;
    };
    std::string v;
    uint64_t n = 0;
    // Both bounds are inclusive, and `n` may be used only when this returns true. A missing value
    // gives two errors: `--frames` as the last argument adds "--frames needs a value" here and
    // "--frames needs a whole number" in its branch.
    auto number = [&](uint64_t lo, uint64_t hi) {
      return value(v) && toNumber(v, n) && n >= lo && n <= hi;
    };
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--windowed") {
      o.windowed = true;
    } else if (a == "--fixed-step") {
      o.fixedStep = true;
    } else if (a == "--simulator") {
      o.simulator = true;
    } else if (a == "--stats") {
      o.stats = true;
    } else if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--frames") {
      // Zero is accepted and differs from leaving the flag out, which keeps `frames` unset.
      if (number(0, UINT64_MAX))
        o.frames = n;
      else
        o.errors.push_back("--frames needs a whole number");
    } else if (a == "--seed") {
      // seedGiven tells an explicit `--seed 0` from the default seed, which is 0 too.
      if (number(0, UINT64_MAX))
        o.seed = n, o.seedGiven = true;
      else
        o.errors.push_back("--seed needs a whole number");
    } else if (a == "--server-port") {
      // The upper limit also keeps the cast to int in range.
      if (number(1, 65535))
        o.serverPort = static_cast<int>(n);
      else
        o.errors.push_back("--server-port needs a port number");
    } else if (a == "--draw-every") {
      if (number(1, 600))
        o.drawEvery = static_cast<int>(n);
      else
        o.errors.push_back("--draw-every needs a whole number from 1 to 600");
    } else if (a == "--diff") {
      if (number(1, 3))
        o.playDiff = static_cast<int>(n);
      else
        o.errors.push_back("--diff needs 1, 2 or 3");
    } else if (a == "--screenshot") {
      // The result can be ignored for plain text flags, because value() has already recorded a
      // missing value. An empty argument passes as a value and then looks the same as a flag not
      // given.
      value(o.screenshot);
    } else if (a == "--data-dir") {
      value(o.dataDir);
    } else if (a == "--resource-dir") {
      value(o.resourceDir);
    } else if (a == "--packs-from") {
      value(o.packsFrom);
    } else if (a == "--packs-table") {
      value(o.packsTable);
    } else if (a == "--scene") {
      value(o.scene);
    } else if (a == "--server") {
      value(o.serverAddress);
    } else if (a == "--resource-server") {
      value(o.resourceServer);
    } else if (a == "--ca-file") {
      value(o.caFile);
    } else if (a == "--inputs") {
      value(o.inputsFile);
    } else if (a == "--dump-texts") {
      value(o.dumpTexts);
    } else if (a == "--dialogue") {
      // Takes two arguments: in `--dialogue varenne 3`, value() stores the name and number() then
      // reads the 3. If the name is missing, && stops before number() asks for another argument.
      if (value(o.dialogueScript) && number(1, 99))
        o.dialogueEp = static_cast<int>(n);
      else
        o.errors.push_back("--dialogue needs a script name and an episode number");
    } else if (a == "--play") {
      value(o.playTrack);
    } else {
      // Stray words end up here as well, and so does the form `--scene=NAME`, since the whole
      // argument is compared with the flag names.
      o.errors.push_back("unknown flag " + a);
    }
  }
  // Comparing the two emptiness tests gives true exactly when one of the flags has a value and the
  // other has none.
  if (o.packsFrom.empty() != o.packsTable.empty())
    o.errors.push_back("--packs-from and --packs-table go together");
  if (!o.packsFrom.empty() && o.resourceDir.empty())
    o.errors.push_back("--packs-from needs --resource-dir, the folder it fills");
  // The default of 1 draws every frame, so an explicit `--draw-every 1` passes without
  // --fixed-step.
  if (o.drawEvery > 1 && !o.fixedStep) o.errors.push_back("--draw-every needs --fixed-step");
  return o;
}

}  // namespace loom
