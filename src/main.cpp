// Parses flags, picks a backend and runs the game.
#include <cstdio>
#include <memory>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "app/boot.h"
#include "app/dev_play.h"
#include "app/game_context.h"
#include "app/input_script.h"
#include "app/options.h"
#include "app/stats_overlay.h"
#include "app/visible_texts.h"
#include "engine/engine.h"
#include "engine/headless/headless_backend.h"
#include "engine/io/files.h"
#include "engine/log.h"
#include "engine/sdl/sdl_backend.h"
#include "engine/url_opener.h"
#include "scenes/scene_registry.h"

// Exits with 2 for bad flags, a bad input script, packs that cannot be staged or a play that
// cannot launch, and with 1 when the window, the start-up or an output file fails. A development
// play can also end the process with its own status.
int main(int argc, char** argv) {
  loom::Options opt = loom::parseOptions(argc, argv);
  if (opt.help) {
    std::fputs(loom::usage().c_str(), stdout);
    return 0;
  }
  if (!opt.errors.empty()) {
    for (const auto& e : opt.errors) std::fprintf(stderr, "tenvra-loom: %s\n", e.c_str());
    std::fputs(loom::usage().c_str(), stderr);
    return 2;
  }

  // Loaded before any backend exists, so a bad script ends the run without opening a window. With
  // no file given, the script stays empty and is queued as it is.
  loom::InputScript script;
  if (!opt.inputsFile.empty()) {
    script = loom::loadInputScript(opt.inputsFile);
    if (!script.ok()) {
      std::fprintf(stderr, "tenvra-loom: %s\n", script.error.c_str());
      return 2;
    }
  }

  engine::DirConfig dirs = engine::defaultDirs(argv[0]);
  if (!opt.dataDir.empty()) dirs = engine::dataDirs(opt.dataDir, dirs);
  // Comes after the data directory, so an explicit resource directory wins over the one dataDirs()
  // gives.
  if (!opt.resourceDir.empty()) dirs.resource = opt.resourceDir;
  engine::files::configure(dirs);

  std::unique_ptr<engine::Backend> backend;
  if (opt.headless) {
    auto headless = std::make_unique<engine::HeadlessBackend>();
    // Queued while the concrete backend is still at hand; the next line moves it away and leaves
    // `headless` null.
    loom::queueInputScript(*headless, script.events);
    backend = std::move(headless);
  } else {
    auto sdl = std::make_unique<engine::SdlBackend>(
        engine::SdlOptions{.fixedStep = opt.fixedStep, .drawEvery = opt.drawEvery});
    if (!sdl->ok()) {
      std::fprintf(stderr, "tenvra-loom: no window could be opened (try --headless)\n");
      return 1;
    }
    loom::queueInputScript(*sdl, script.events);
    backend = std::move(sdl);
  }

  engine::EngineConfig config;
  // Without a seed flag the seed is fixed at 1, so such runs all start from the same one.
  config.seed = opt.seedGiven ? opt.seed : 1;
  config.platform.isSimulator = opt.simulator;
#ifdef __EMSCRIPTEN__
  config.platform.canExit = false;
#endif
  config.window.fullscreen = !opt.windowed && !opt.headless;
  config.http.extraCaFile = opt.caFile;
  // On the heap: in the browser the engine outlives main (see the loop below).
  auto engineOwner = std::make_unique<engine::Engine>(std::move(backend), config);
  // Stays valid in the browser build too: release() below gives up ownership without destroying
  // the engine.
  engine::Engine& eng = *engineOwner;
  if (!opt.packsFrom.empty()) {
    std::string error;
    auto staged = engine::makeStagedPacks(
        {.table = opt.packsTable, .sourceDir = opt.packsFrom, .targetDir = opt.resourceDir}, error);
    if (!staged) {
      std::fprintf(stderr, "tenvra-loom: %s\n", error.c_str());
      return 2;
    }
    eng.setPacks(std::move(staged));
  }
  // Headless runs (tests, CI) never start a browser.
  if (opt.headless) engine::setUrlOpener([](const std::string&) { return true; });

  loom::registerGameScenes(eng.scenes());
  loom::BootConfig boot;
  boot.windowed = opt.windowed;
  if (!opt.serverAddress.empty()) boot.serverAddress = opt.serverAddress;
  if (opt.serverPort) boot.serverPort = opt.serverPort;
  if (!opt.resourceServer.empty()) boot.resourceServer = opt.resourceServer;
  // The first scene is settled in order: a dialogue script below overrides this choice, and a
  // development play picks its own scene only when neither has set one.
  if (!opt.scene.empty()) boot.firstScene = opt.scene;
  if (!opt.dialogueScript.empty()) {
    // One episode on its own: the game ends with it.
    loom::gameContext().sender = loom::Sender{
        .chapter = opt.dialogueScript,
        .ep = opt.dialogueEp,
        .onCompleteBehavior = std::function<void()>([] { engine::Engine::current().quit(); })};
    boot.firstScene = "dialogue";
  }
  // A development play starts from a quiet scene instead of the logo.
  if (!boot.firstScene && !opt.playTrack.empty()) boot.firstScene = "devCheck";
  // Statistics are switched on before start-up, while the overlay is installed only once start-up
  // has succeeded.
  if (opt.stats) eng.stats().enable();
  if (loom::startUp(boot).empty()) return 1;
  if (opt.stats) loom::installStatsOverlay();
  // The launch is tried only when a track was given; the reason for a failure is then read from
  // the play's status.
  if (!opt.playTrack.empty() && !loom::launchDevPlay(opt.playTrack, opt.playDiff)) {
    std::fprintf(stderr, "tenvra-loom: %s\n", loom::devPlayStatus().failure.c_str());
    return 2;
  }

#ifdef __EMSCRIPTEN__
  // The browser calls one engine step per animation frame; main returns to it at once, so
  // the engine must outlive this function.
  static engine::Engine* running = engineOwner.release();
  // A rate of 0 follows the browser's animation frames, and false makes the call return instead of
  // holding main here. The reports and files below belong to the other builds, where run()
  // returns.
  emscripten_set_main_loop([] { running->step(); }, 0, false);
  return 0;
#else
  eng.run(opt.frames);
#endif
  if (opt.stats) engine::log(eng.stats().reportLine());
  // Written after the run, so it holds the texts visible on the stage at the end.
  if (!opt.dumpTexts.empty() &&
      !engine::files::writeFile(opt.dumpTexts, loom::visibleTexts(eng.stage()))) {
    std::fprintf(stderr, "tenvra-loom: could not write %s\n", opt.dumpTexts.c_str());
    return 1;
  }
  if (!opt.playTrack.empty()) {
    std::string line;
    // Fills `line` with the message for a status other than 0. Such a status returns here, so no
    // screenshot is written for that run.
    if (const int status = loom::devPlayExitStatus(line); status != 0) {
      std::fprintf(stderr, "tenvra-loom: %s\n", line.c_str());
      return status;
    }
  }
  if (!opt.screenshot.empty() && !eng.screenshot(opt.screenshot)) {
    std::fprintf(stderr, "tenvra-loom: could not write %s\n", opt.screenshot.c_str());
    return 1;
  }
  return 0;
}
